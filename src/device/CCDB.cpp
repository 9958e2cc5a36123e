/*
 * Implements the bounds-checked big-endian accessors. Each getter and setter first calls
 * CheckRange for its width, then reads or writes the bytes most significant first.
 */
#include "device/CCDB.h"

#include <stdexcept>
#include <string>

void CCDB::CheckRange(std::size_t offset, std::size_t width) const {
    // Checking width against Size() - offset, after offset <= Size() holds, never forms offset +
    // width, so the sum cannot wrap. Example: size 10, offset 8, width 4 fails because 4 > 2.
    if (offset > Size() || width > Size() - offset) {
        throw std::out_of_range("field at offset " + std::to_string(offset) + " of width " +
                                std::to_string(width) + " outside a block of " +
                                std::to_string(Size()) + " bytes");
    }
}

Byte CCDB::GetByte(std::size_t offset) const {
    CheckRange(offset, 1);
    return (*this)[offset];
}

void CCDB::SetByte(std::size_t offset, Byte value) {
    CheckRange(offset, 1);
    (*this)[offset] = value;
}

std::uint16_t CCDB::Get16(std::size_t offset) const {
    CheckRange(offset, 2);
    // Bytes 0x12, 0x34 give 0x1234.
    return static_cast<std::uint16_t>(((*this)[offset] << 8) | (*this)[offset + 1]);
}

void CCDB::Set16(std::size_t offset, std::uint16_t value) {
    CheckRange(offset, 2);
    (*this)[offset] = static_cast<Byte>(value >> 8);
    (*this)[offset + 1] = static_cast<Byte>(value);
}

std::uint32_t CCDB::Get24(std::size_t offset) const {
    CheckRange(offset, 3);
    // Each byte is widened to 32 bits before shifting, so the shifts stay unsigned. Bytes 01 02 03
    // give 0x010203.
    return (std::uint32_t{(*this)[offset]} << 16) | (std::uint32_t{(*this)[offset + 1]} << 8) |
           (*this)[offset + 2];
}

void CCDB::Set24(std::size_t offset, std::uint32_t value) {
    // Only the low 24 bits of value are stored; 0x12345678 writes 34 56 78 and drops 0x12.
    CheckRange(offset, 3);
    (*this)[offset] = static_cast<Byte>(value >> 16);
    (*this)[offset + 1] = static_cast<Byte>(value >> 8);
    (*this)[offset + 2] = static_cast<Byte>(value);
}

std::uint32_t CCDB::Get32(std::size_t offset) const {
    CheckRange(offset, 4);
    // Widening before the 24-bit shift keeps a top byte of 0x80 or more out of signed int
    // arithmetic. Bytes 00 00 01 00 give 256.
    return (std::uint32_t{(*this)[offset]} << 24) | (std::uint32_t{(*this)[offset + 1]} << 16) |
           (std::uint32_t{(*this)[offset + 2]} << 8) | (*this)[offset + 3];
}

void CCDB::Set32(std::size_t offset, std::uint32_t value) {
    CheckRange(offset, 4);
    (*this)[offset] = static_cast<Byte>(value >> 24);
    (*this)[offset + 1] = static_cast<Byte>(value >> 16);
    (*this)[offset + 2] = static_cast<Byte>(value >> 8);
    (*this)[offset + 3] = static_cast<Byte>(value);
}
