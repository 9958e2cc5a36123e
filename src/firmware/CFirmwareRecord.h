#pragma once

#include <cstddef>

#include "Scanner/CAddressData.h"

// An address record read from one line of a firmware file; it remembers the line so that a
// record that fails its check can be named to the user.
class CFirmwareRecord : public CAddressData {
public:
    explicit CFirmwareRecord(std::size_t line) : CAddressData(false), line_(line) {}

    std::size_t Line() const { return line_; }

private:
    std::size_t line_;
};
