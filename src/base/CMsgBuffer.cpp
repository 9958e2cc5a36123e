/*
 * Implements the bulk operations of the byte buffer on its vector.
 */
#include "base/CMsgBuffer.h"

#include <algorithm>
#include <numeric>
#include <utility>

void CMsgBuffer::Fill(Byte value) {
    std::fill(bytes_.begin(), bytes_.end(), value);
}

void CMsgBuffer::Assign(const Byte* bytes, std::size_t count) {
    // A zero count clears the buffer without reading bytes, which may then be null.
    if (count == 0) {
        bytes_.clear();
        return;
    }
    bytes_.assign(bytes, bytes + count);
}

std::uint64_t CMsgBuffer::Sum() const {
    // The uint64 starting value makes the sum 64-bit instead of byte-sized.
    return std::accumulate(bytes_.begin(), bytes_.end(), std::uint64_t{0});
}

void CMsgBuffer::ColumnAverages(std::size_t rowLength, std::vector<Byte>& result) const {
    result.assign(rowLength, 0);
    if (rowLength == 0) {
        return;
    }
    const std::size_t rows = bytes_.size() / rowLength;
    if (rows == 0) {
        return;
    }
    std::vector<std::uint64_t> sums(rowLength, 0);
    for (std::size_t r = 0; r < rows; ++r) {
        const Byte* row = bytes_.data() + r * rowLength;
        for (std::size_t i = 0; i < rowLength; ++i) {
            sums[i] += row[i];
        }
    }
    for (std::size_t i = 0; i < rowLength; ++i) {
        // Example: rowLength 2 over the bytes 1 2 4 5 7 gives 2 rows with sums 5 and 7, so the
        // results are (5+1)/2 = 3 and (7+1)/2 = 4; the lone 7 is ignored.
        result[i] = static_cast<Byte>((sums[i] + rows / 2) / rows);
    }
}

void CMsgBuffer::SwapBytePairs() {
    for (std::size_t i = 0; i + 1 < bytes_.size(); i += 2) {
        std::swap(bytes_[i], bytes_[i + 1]);
    }
}

void CMsgBuffer::TrimEnd(std::size_t count) {
    // The comparison prevents unsigned underflow when count exceeds the size.
    bytes_.resize(count >= bytes_.size() ? 0 : bytes_.size() - count);
}
