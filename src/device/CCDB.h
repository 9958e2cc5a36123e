#pragma once

#include <cstdint>
#include <initializer_list>

#include "base/CMsgBuffer.h"

// A command descriptor block or a data page: bytes with big-endian field accessors.
// Every multi-byte field the scanner sees goes through these accessors, so no other code
// shifts bytes by hand. An accessor outside the bytes throws std::out_of_range.
class CCDB : public CMsgBuffer {
public:
    explicit CCDB(std::size_t size = 0) : CMsgBuffer(size) {}
    // Built from a template: the object's size is the template's length.
    CCDB(std::initializer_list<Byte> bytes)
        : CMsgBuffer(std::span<const Byte>(bytes.begin(), bytes.size())) {}
    explicit CCDB(std::span<const Byte> bytes) : CMsgBuffer(bytes) {}

    Byte GetByte(std::size_t offset) const;
    void SetByte(std::size_t offset, Byte value);
    std::uint16_t Get16(std::size_t offset) const;
    void Set16(std::size_t offset, std::uint16_t value);
    std::uint32_t Get24(std::size_t offset) const;
    void Set24(std::size_t offset, std::uint32_t value);
    std::uint32_t Get32(std::size_t offset) const;
    void Set32(std::size_t offset, std::uint32_t value);

    // Fields named by what they carry in the two block shapes.
    void SetDataTypeCode(Byte code) { SetByte(2, code); }               // 10-byte block, byte 2
    void SetQualifier(std::uint16_t value) { Set16(4, value); }         // 10-byte block, bytes 4..5
    void SetTransferLength(std::uint32_t length) { Set24(6, length); }  // 10-byte, bytes 6..8
    std::uint32_t TransferLength() const { return Get24(6); }
    void SetLength6(Byte length) { SetByte(4, length); }  // 6-byte block, byte 4

    Byte OperationCode() const { return GetByte(0); }

private:
    void CheckRange(std::size_t offset, std::size_t width) const;
};
