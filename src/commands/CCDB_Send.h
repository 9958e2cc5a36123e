#pragma once

#include <cstdint>

#include "commands/CCommandBlock.h"

// SEND(10): 2Ah 00h type 00h qualifier(2) length(3) 00h, data out of `length` bytes.
class CCDB_Send : public CCommandBlock {
public:
    // Throws std::out_of_range when length does not fit the 24-bit field.
    CCDB_Send(Byte dataType, std::uint32_t length, std::uint16_t qualifier = 0);
};
