#pragma once

#include <stdexcept>
#include <string>

// Bad usage of hxd118ctl (unknown command or option, bad number, missing argument): the
// front end prints the one-line message with a hint to --help and exits with status 2.
class CCtlUsageError : public std::runtime_error {
public:
    explicit CCtlUsageError(const std::string& message) : std::runtime_error(message) {}
};
