/*
 * Derives the byte and sample sizes of one raw line from the width, side count, sample bits and
 * colour count fixed at construction. Negative widths become 0 and the colour count is at least 1.
 */
#include "sim/CSimLineFormat.h"

#include <algorithm>

CSimLineFormat::CSimLineFormat(int width, bool duplex, int bitsPerSample, int colours,
                               bool pixelOrder)
    : width_(std::max(width, 0)),
      sides_(duplex ? 2 : 1),
      bits_(bitsPerSample),
      colours_(std::max(colours, 1)),
      pixelOrder_(pixelOrder) {}

std::size_t CSimLineFormat::ChannelSamples() const {
    return static_cast<std::size_t>(width_) * static_cast<std::size_t>(sides_);
}

std::size_t CSimLineFormat::LineSamples() const {
    return ChannelSamples() * static_cast<std::size_t>(colours_);
}

// Example: width 5, one side and 12 bits give 60 bits, which pad to 4 words, so 8 bytes per
// colour. Sample bits of zero or less give 0.
std::size_t CSimLineFormat::LineBytes() const {
    if (bits_ <= 0) {
        return 0;
    }
    const std::size_t channelBits = ChannelSamples() * static_cast<std::size_t>(bits_);
    const std::size_t words = (channelBits + 15) / 16;
    return static_cast<std::size_t>(colours_) * words * 2;
}
