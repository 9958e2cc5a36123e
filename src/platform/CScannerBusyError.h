#pragma once

#include <stdexcept>
#include <string>

// Another process holds the scanner (CScannerHold): the scanner is there but not free, which
// a caller may treat apart from a device that cannot be used at all (a support bundle is then
// made without the scanner's parts). The message names the holder and what to do.
class CScannerBusyError : public std::runtime_error {
public:
    explicit CScannerBusyError(const std::string& message) : std::runtime_error(message) {}
};
