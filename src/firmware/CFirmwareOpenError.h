#pragma once

#include <stdexcept>
#include <string>

// A firmware file that cannot be opened. It carries the system's error code; the load reports
// it as "Failure Loading" without writing anything.
class CFirmwareOpenError : public std::runtime_error {
public:
    CFirmwareOpenError(const std::string& path, int systemCode)
        : std::runtime_error(path + ": cannot be opened"), code_(systemCode) {}

    int SystemCode() const { return code_; }

private:
    int code_;
};
