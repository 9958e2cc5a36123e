#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/CMessage.h"

using Byte = std::uint8_t;

// A growable byte array that is also a message (type code 5). Growing fills with zero.
// It is the base of command blocks, data pages and command errors.
class CMsgBuffer : public CMessage {
public:
    explicit CMsgBuffer(std::size_t size = 0) : bytes_(size, 0) {}
    CMsgBuffer(std::span<const Byte> bytes) : bytes_(bytes.begin(), bytes.end()) {}

    int Type() const override { return kBuffer; }

    std::size_t Size() const { return bytes_.size(); }
    bool Empty() const { return bytes_.empty(); }
    // Resizes; new bytes are zero.
    void SetSize(std::size_t size) { bytes_.resize(size, 0); }

    Byte* Data() { return bytes_.data(); }
    const Byte* Data() const { return bytes_.data(); }
    std::span<Byte> Bytes() { return bytes_; }
    std::span<const Byte> Bytes() const { return bytes_; }
    Byte& operator[](std::size_t i) { return bytes_[i]; }
    Byte operator[](std::size_t i) const { return bytes_[i]; }

    void Fill(Byte value);
    void Assign(const Byte* bytes, std::size_t count);
    void Assign(std::span<const Byte> bytes) { Assign(bytes.data(), bytes.size()); }
    void Copy(const CMsgBuffer& other) { bytes_ = other.bytes_; }
    // Unsigned sum of all bytes.
    std::uint64_t Sum() const;
    // Treats the bytes as whole rows of rowLength bytes and writes the rounded mean of each
    // column: result[i] = (column sum + rows / 2) / rows. Trailing partial rows are ignored;
    // with no whole row every average is 0.
    void ColumnAverages(std::size_t rowLength, std::vector<Byte>& result) const;
    // Exchanges the two bytes of every 16-bit word; an odd last byte stays where it is.
    void SwapBytePairs();
    bool Equal(const CMsgBuffer& other) const { return bytes_ == other.bytes_; }

    // Removes count bytes from the end (all of them when count is larger than the size).
    void TrimEnd(std::size_t count);

    std::vector<Byte>& Vector() { return bytes_; }
    const std::vector<Byte>& Vector() const { return bytes_; }

private:
    std::vector<Byte> bytes_;
};
