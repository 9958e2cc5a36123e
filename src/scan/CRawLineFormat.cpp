/*
 * Unpacks one raw reference line to 16-bit samples, according to its bit depth and data order. The
 * constructor fixes the sizes once: channelSamples_ counts both sides of one channel, and
 * bytesPerLine_ pads each channel's bits to a multiple of 16. Unpack widens 8-bit bytes or joins
 * 16-bit little-endian pairs. 12-bit triples are expanded either as one run or per channel share;
 * a duplex channel is put back into side order by UnpackDuplexChannel, using the positions from
 * DuplexStreamStarts.
 */
#include "scan/CRawLineFormat.h"

#include <algorithm>

// samplesPerPixel_ is declared before bytesPerLine_, so the line size uses the value already
// raised to at least 1. Negative widths count as 0 samples.
CRawLineFormat::CRawLineFormat(int width, bool duplex, int bitsPerSample, int samplesPerPixel,
                               int dataOrder)
    : bitsPerSample_(bitsPerSample),
      samplesPerPixel_(std::max(samplesPerPixel, 1)),
      dataOrder_(dataOrder),
      duplex_(duplex),
      channelSamples_(static_cast<std::size_t>(std::max(width, 0)) * (duplex ? 2u : 1u)),
      bytesPerLine_(BytesPerLine(width, duplex, bitsPerSample, samplesPerPixel_)) {}

std::size_t CRawLineFormat::BytesPerLine(int width, bool duplex, int bitsPerSample,
                                         int samplesPerPixel) {
    // The bits of one channel line are padded to a multiple of 16. Example: simplex, 12 bits,
    // width 5 gives 60 bits, padded to 64, which is 8 bytes per channel.
    const long long bits = static_cast<long long>(duplex ? 2 : 1) * bitsPerSample * width;
    const long long rounded = (bits + 15) / 16 * 16;
    // A zero or negative width gives 0 bytes.
    return rounded <= 0 ? 0 : static_cast<std::size_t>(samplesPerPixel * rounded / 8);
}

void CRawLineFormat::Unpack12(const std::uint8_t* packed, std::size_t count, std::uint16_t* out) {
    std::size_t i = 0;
    // Each pass reads three bytes for two samples and runs while at least two samples remain.
    for (; i + 1 < count; i += 2, packed += 3) {
        out[i] = static_cast<std::uint16_t>(packed[0] | ((packed[1] & 0x0F) << 8));
        out[i + 1] = static_cast<std::uint16_t>((packed[1] >> 4) | (packed[2] << 4));
    }
    // The last sample of an odd count reads only packed[0] and the low nibble of packed[1].
    if (i < count) {
        out[i] = static_cast<std::uint16_t>(packed[0] | ((packed[1] & 0x0F) << 8));
    }
}

void CRawLineFormat::DuplexStreamStarts(std::size_t a, std::size_t starts[6]) {
    // Example: a = 12 gives h = 6 and e = 2, so the starts are 11, 7, 3, 9, 5 and 1.
    const std::size_t h = a / 2;
    const std::size_t e = a / 6;
    // Streams run leftwards from these indices; with a < 6 there are no groups at all.
    starts[0] = a - 1;
    starts[1] = h + e - 1;
    starts[2] = 2 * e - 1;
    starts[3] = h + 2 * e - 1;
    starts[4] = h - 1;
    starts[5] = e - 1;
}

void CRawLineFormat::UnpackDuplexChannel(const std::uint8_t* packed, std::size_t a,
                                         std::uint16_t* out) {
    // The output is cleared first, so samples past the last whole group of six stay 0.
    std::fill(out, out + a, std::uint16_t{0});
    const std::size_t groups = a / 6;
    if (groups == 0) {
        return;
    }
    std::size_t starts[6];
    DuplexStreamStarts(a, starts);
    std::uint16_t six[6];
    // Group g writes to starts[k] - g. With a = 12, group 1 writes 10, 6, 2, 8, 4 and 0, so the
    // two groups fill all 12 slots.
    for (std::size_t g = 0; g < groups; ++g, packed += 9) {
        Unpack12(packed, 6, six);
        for (int k = 0; k < 6; ++k) {
            out[starts[k] - g] = six[k];
        }
    }
}

void CRawLineFormat::Unpack(const std::uint8_t* line, std::uint16_t* out) const {
    const std::size_t total = LineSamples();
    // 8-bit and 16-bit lines ignore the data order and the duplex layout; their samples keep the
    // line's order.
    if (bitsPerSample_ == 8) {
        std::copy(line, line + total, out);
        return;
    }
    if (bitsPerSample_ == 16) {
        for (std::size_t i = 0; i < total; ++i) {
            out[i] = static_cast<std::uint16_t>(line[2 * i] | (line[2 * i + 1] << 8));
        }
        return;
    }
    // Any other depth is unpacked as 12-bit. In pixel order the whole line is one run of
    // LineSamples() samples.
    if (!LineOrder()) {
        Unpack12(line, total, out);
        return;
    }
    // Each channel takes an equal byte share of the line, and its output plane is channelSamples_
    // samples long.
    const std::size_t share = bytesPerLine_ / static_cast<std::size_t>(samplesPerPixel_);
    for (int c = 0; c < samplesPerPixel_; ++c) {
        const std::uint8_t* channel = line + static_cast<std::size_t>(c) * share;
        std::uint16_t* target = out + static_cast<std::size_t>(c) * channelSamples_;
        if (duplex_) {
            UnpackDuplexChannel(channel, channelSamples_, target);
        } else {
            Unpack12(channel, channelSamples_, target);
        }
    }
}
