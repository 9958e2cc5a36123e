/*
 * Builds, copies and compares address records; overlap and copy work on the absolute addresses of
 * two records, limited to the range both of them cover.
 */
#include "Scanner/CAddressData.h"

#include <algorithm>
#include <cstring>

CAddressData::CAddressData(std::uint32_t address, const Byte* bytes, std::size_t length)
    : address_(address), bytes_(length) {
    // A non-null pointer with length 0 gives an empty record that stays unconverted.
    if (bytes != nullptr) {
        bytes_.Assign(bytes, length);
        converted_ = length != 0;
    } else {
        bytes_.Fill(0xFF);
    }
}

CAddressData::CAddressData(const CAddressData& other)
    : CMessage(other), address_(other.address_), bytes_(other.bytes_.Bytes()) {
    converted_ = other.converted_;
}

CAddressData& CAddressData::operator=(const CAddressData& other) {
    if (this != &other) {
        address_ = other.address_;
        bytes_.Copy(other.bytes_);
        converted_ = other.converted_;
    }
    return *this;
}

std::string CAddressData::HexText() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // A record with no hex length gives empty text even when it holds bytes.
    if (hexLength_ == 0) {
        return text;
    }
    text.reserve(bytes_.Size() * 2);
    for (std::size_t i = 0; i < bytes_.Size(); ++i) {
        text.push_back(kDigits[bytes_[i] >> 4]);
        text.push_back(kDigits[bytes_[i] & 0x0F]);
    }
    return text;
}

std::size_t CAddressData::OverlapLength(const CAddressData& other) const {
    // Example: this record at 0x100 with 0x20 bytes and other at 0x110 with 0x40 bytes give start
    // 0x110, end 0x120 and an overlap of 0x10; records that only touch give 0.
    const std::uint64_t start = std::max<std::uint64_t>(address_, other.address_);
    const std::uint64_t end = std::min(End(), other.End());
    return end > start ? static_cast<std::size_t>(end - start) : 0;
}

void CAddressData::CopyOverlap(const CAddressData& other) {
    const std::size_t count = OverlapLength(other);
    if (count == 0) {
        return;
    }
    const std::uint32_t start = std::max(address_, other.address_);
    // Each offset is taken from its own record's start; since the overlap lies inside both
    // records, both offsets stay inside their buffers.
    std::memcpy(bytes_.Data() + (start - address_), other.bytes_.Data() + (start - other.address_),
                count);
}

bool CAddressData::Equal(const CAddressData& other) const {
    const std::size_t count = std::min(Length(), other.Length());
    return std::equal(bytes_.Data(), bytes_.Data() + count, other.bytes_.Data());
}
