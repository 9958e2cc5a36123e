/*
 * Holds the command bytes together with the data phase's direction and length, and rejects a
 * length without a phase or a 24-bit field that overflows.
 */
#include "commands/CCommandBlock.h"

#include <stdexcept>
#include <string>

CCommandBlock::CCommandBlock(std::initializer_list<Byte> bytes, DataDirection direction,
                             std::size_t dataLength)
    : CCDB(bytes), direction_(direction), dataLength_(dataLength) {
    // Checked only here, since the length is fixed once built. In or Out with length 0 is allowed.
    if (direction == DataDirection::None && dataLength != 0) {
        throw std::invalid_argument("a command without data phase cannot carry " +
                                    std::to_string(dataLength) + " bytes");
    }
}

void CCommandBlock::Set24Checked(std::size_t offset, std::uint32_t value) {
    // 16777215 is written; 16777216 throws and leaves the field unchanged.
    if (value > kMax24) {
        throw std::out_of_range("value " + std::to_string(value) +
                                " does not fit a 24-bit field at offset " + std::to_string(offset));
    }
    Set24(offset, value);
}
