#pragma once

#include <cstddef>

// The shape of one raw line the simulated scanner sends for a window: width pixels per side,
// one or two sides, 8, 12 or 16 bits a sample, gray or colour, line order (each colour's
// channel line after the other, every channel line holding both sides) or pixel order (one
// run). Every channel line fills whole 16-bit words; the scanner's own statement of it.
class CSimLineFormat {
public:
    CSimLineFormat(int width, bool duplex, int bitsPerSample, int colours, bool pixelOrder);

    int Width() const { return width_; }
    int Sides() const { return sides_; }
    int Bits() const { return bits_; }
    int Colours() const { return colours_; }
    bool PixelOrder() const { return pixelOrder_; }
    // Samples of one channel line (both sides) and of the whole line.
    std::size_t ChannelSamples() const;
    std::size_t LineSamples() const;
    // One channel line's bits padded to whole 16-bit words, times the colours, in bytes.
    std::size_t LineBytes() const;

private:
    int width_;
    int sides_;
    int bits_;
    int colours_;
    bool pixelOrder_;
};
