/*
 * Serialises a correction-line header into its fixed 34 bytes, each field little-endian at its
 * file offset.
 */
#include "Scanner/adjust/CLCAInfoHeader.h"

namespace {

// Writes the low width bytes of value, least significant first; higher bytes are dropped.
void Put(std::array<std::uint8_t, CLCAInfoHeader::kSize>& bytes, std::size_t at,
         std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace

std::array<std::uint8_t, CLCAInfoHeader::kSize> CLCAInfoHeader::Bytes() const {
    std::array<std::uint8_t, kSize> bytes{};
    Put(bytes, 0, kSize, 2);
    Put(bytes, 2, side, 2);
    Put(bytes, 4, samplesPerPixel, 2);
    Put(bytes, 6, bitsPerValue, 2);
    Put(bytes, 8, unity, 4);
    Put(bytes, 12, width, 4);
    // This field holds width * 2 whatever bitsPerValue is.
    Put(bytes, 16, width * 2, 4);
    Put(bytes, 20, dataLength, 4);
    Put(bytes, 24, resolution, 2);
    // Offset 26 always holds 1.
    Put(bytes, 26, 1, 2);
    Put(bytes, 28, smoothed, 4);
    bytes[32] = filterA;
    bytes[33] = filterB;
    return bytes;
}
