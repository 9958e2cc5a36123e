#pragma once

#include <stdexcept>
#include <string>

// A firmware file that cannot be opened or read, or is no regular file of a sensible size.
// The text names the file and says why; the system's error code is 0 when the refusal is the
// tool's own. The load reports it as "Failure Loading" without writing anything.
class CFirmwareOpenError : public std::runtime_error {
public:
    CFirmwareOpenError(const std::string& message, int systemCode)
        : std::runtime_error(message), code_(systemCode) {}

    int SystemCode() const { return code_; }

private:
    int code_;
};
