#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The format of one raw scan line of a reference read and how to unpack it to 16-bit
// samples.
//
// 12-bit samples come two in three bytes, little-endian: sample 0 = b0 + (b1 & 0Fh) x 256,
// sample 1 = (b1 >> 4) + b2 x 16.
//
// Line order (data order 16): the line holds the channel lines one after another (red,
// green, blue for colour), each taking an equal share of the bytes per line; unpacking
// gives planar channel lines of sides x width samples. In duplex each channel line carries
// both sides as six interleaved sensor segments (see UnpackDuplexChannel); the unpacked
// channel line holds the front in its first half and the back in its second.
//
// Pixel order (data order 32): the whole line is one run of packed samples.
class CRawLineFormat {
public:
    static constexpr int kLineOrder = 16;
    static constexpr int kPixelOrder = 32;

    CRawLineFormat(int width, bool duplex, int bitsPerSample, int samplesPerPixel, int dataOrder);

    // samples per pixel x ((sides x bits x width + 15) rounded down to 16) / 8.
    static std::size_t BytesPerLine(int width, bool duplex, int bitsPerSample, int samplesPerPixel);

    std::size_t BytesPerLine() const { return bytesPerLine_; }
    int Sides() const { return duplex_ ? 2 : 1; }
    int BitsPerSample() const { return bitsPerSample_; }
    int SamplesPerPixel() const { return samplesPerPixel_; }
    // Samples of one channel line (both sides).
    std::size_t ChannelSamples() const { return channelSamples_; }
    // Samples of the whole unpacked line.
    std::size_t LineSamples() const {
        return channelSamples_ * static_cast<std::size_t>(samplesPerPixel_);
    }
    bool LineOrder() const { return dataOrder_ == kLineOrder; }

    // Unpacks one raw line of BytesPerLine() bytes into LineSamples() samples. 8-bit lines
    // widen byte by byte; 16-bit lines read little-endian pairs.
    void Unpack(const std::uint8_t* line, std::uint16_t* out) const;

    // count samples from the 2-in-3-byte run at packed; an odd last sample uses two bytes.
    static void Unpack12(const std::uint8_t* packed, std::size_t count, std::uint16_t* out);
    // One duplex line-order channel line of a samples: every 9-byte group gives six samples
    // that go, in turn, to six streams starting at a-1, h+e-1, 2e-1, h+2e-1, h-1 and e-1
    // (h = a/2, e = a/6), each stream stepping one sample to the left per group. Samples
    // past 6e (a not a multiple of six) are left at 0.
    static void UnpackDuplexChannel(const std::uint8_t* packed, std::size_t a, std::uint16_t* out);
    // The six stream start indices for a channel line of a samples, in stream order.
    static void DuplexStreamStarts(std::size_t a, std::size_t starts[6]);

private:
    int bitsPerSample_;
    int samplesPerPixel_;
    int dataOrder_;
    bool duplex_;
    std::size_t channelSamples_;
    std::size_t bytesPerLine_;
};
