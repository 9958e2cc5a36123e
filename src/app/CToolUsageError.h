#pragma once

#include <stdexcept>
#include <string>

// Bad usage of hxd118tool's command line (an unknown option, a missing value): the program
// prints the one-line message with a hint to --help and exits with status 2, before any
// window opens.
class CToolUsageError : public std::runtime_error {
public:
    explicit CToolUsageError(const std::string& message) : std::runtime_error(message) {}
};
