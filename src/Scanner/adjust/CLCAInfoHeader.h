#pragma once

#include <array>
#include <cstdint>

// The 34-byte header written before every correction line: which side and colour mode the
// line belongs to, its resolution and width, and how its values are scaled (4096 = 1.0).
struct CLCAInfoHeader {
    static constexpr std::size_t kSize = 34;

    std::uint16_t side = 0;  // 0 front, 1 back
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t bitsPerValue = 16;
    std::uint32_t unity = 4096;
    std::uint32_t width = 0;       // values per colour plane
    std::uint32_t dataLength = 0;  // bytes of the line that follows
    std::uint16_t resolution = 300;
    std::uint32_t smoothed = 0;
    std::uint8_t filterA = 0;
    std::uint8_t filterB = 0;

    // Little-endian, in file order.
    std::array<std::uint8_t, kSize> Bytes() const;
};
