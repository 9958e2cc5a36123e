#pragma once

#include <cstdint>

#include "commands/CCommandBlock.h"

// READ(10): 28h 00h type 00h qualifier(2) length(3) 00h, data in of `length` bytes.
class CCDB_Read : public CCommandBlock {
public:
    // Throws std::out_of_range when length does not fit the 24-bit field.
    CCDB_Read(Byte dataType, std::uint32_t length, std::uint16_t qualifier = 0);
};
