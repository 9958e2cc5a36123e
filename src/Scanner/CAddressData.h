#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/CMessage.h"
#include "base/CMsgBuffer.h"

// A stretch of bytes together with the scanner address of its first byte: memory ranges,
// flash blocks and firmware records. It is a message (type code 6) so that a worker can
// hand records to another thread.
//
// A record read from a firmware file is checked when it is converted; Converted() tells
// whether that happened yet.
class CAddressData : public CMessage {
public:
    // An empty record at address 0.
    explicit CAddressData(bool converted = false) : converted_(converted) {}
    // With bytes: a copy of them, converted when there is at least one. Without bytes
    // (nullptr): length bytes of FFh, the content of erased flash, not converted.
    CAddressData(std::uint32_t address, const Byte* bytes, std::size_t length);
    // Copies address and bytes.
    CAddressData(const CAddressData& other);
    CAddressData& operator=(const CAddressData& other);

    int Type() const override { return kAddressData; }

    std::uint32_t Address() const { return address_; }
    void SetAddress(std::uint32_t address) { address_ = address; }
    // One past the last address covered, computed in 64 bits so a record ending at the top of
    // the address space does not wrap.
    std::uint64_t End() const { return std::uint64_t{address_} + bytes_.Size(); }
    std::size_t Length() const { return bytes_.Size(); }

    CMsgBuffer& Buffer() { return bytes_; }
    const CMsgBuffer& Buffer() const { return bytes_; }
    Byte* Data() { return bytes_.Data(); }
    const Byte* Data() const { return bytes_.Data(); }

    // What was wrong with the data field of a record read from a firmware file. The field is
    // decoded into the bytes as the line is read; a defect is kept until the record is
    // converted, where it is reported with the record's line.
    enum class HexDefect : std::uint8_t { None, OddLength, NotHexDigit, Checksum };
    // The number of hex digits of the data field; 0 for a record that did not come from one.
    std::uint32_t HexLength() const { return hexLength_; }
    HexDefect Defect() const { return defect_; }
    void SetHexData(std::uint32_t digits, HexDefect defect) {
        hexLength_ = digits;
        defect_ = defect;
    }
    // The data field as upper-case hex digits, made from the decoded bytes; empty for a
    // record that did not come from a data field.
    std::string HexText() const;
    bool Converted() const { return converted_; }
    void SetConverted(bool converted) { converted_ = converted; }

    // Number of addresses both records cover.
    std::size_t OverlapLength(const CAddressData& other) const;
    // Copies the bytes of other that fall inside this record to the same addresses here.
    void CopyOverlap(const CAddressData& other);
    // True when the first min(length, other length) bytes agree.
    bool Equal(const CAddressData& other) const;

private:
    std::uint32_t address_ = 0;
    CMsgBuffer bytes_;
    std::uint32_t hexLength_ = 0;
    HexDefect defect_ = HexDefect::None;
    bool converted_ = false;
};
