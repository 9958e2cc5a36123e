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
// A record read from a firmware file may at first hold only the hexadecimal text of its data
// field; Converted() tells whether Bytes() are valid yet.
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

    Byte ExpectedSum() const { return expectedSum_; }
    void SetExpectedSum(Byte sum) { expectedSum_ = sum; }
    const std::string& HexText() const { return hexText_; }
    std::uint32_t HexLength() const { return hexLength_; }
    // The data field as read from a file; the bytes are made from it later.
    void SetHexText(std::string text);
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
    Byte expectedSum_ = 0;
    CMsgBuffer bytes_;
    std::string hexText_;
    std::uint32_t hexLength_ = 0;
    bool converted_ = false;
};
