#include "sim/CRawLinePacker.h"

#include <algorithm>

std::size_t CRawLinePacker::GroupSlot(const CSimSensorSegments::Side& front,
                                      const CSimSensorSegments::Chip& chip, bool duplex) {
    if (duplex) {
        return static_cast<std::size_t>(chip.slot);
    }
    return static_cast<std::size_t>(std::count_if(
        front.begin(), front.end(),
        [&](const CSimSensorSegments::Chip& other) { return other.slot < chip.slot; }));
}

void CRawLinePacker::Pack12(const std::uint16_t* samples, std::size_t count, std::uint8_t* packed) {
    std::size_t i = 0;
    for (; i + 1 < count; i += 2, packed += 3) {
        const unsigned a = samples[i] & 0x0FFFu;
        const unsigned b = samples[i + 1] & 0x0FFFu;
        packed[0] = static_cast<std::uint8_t>(a & 0xFF);
        packed[1] = static_cast<std::uint8_t>((a >> 8) | ((b & 0x0F) << 4));
        packed[2] = static_cast<std::uint8_t>(b >> 4);
    }
    if (i < count) {
        const unsigned a = samples[i] & 0x0FFFu;
        packed[0] = static_cast<std::uint8_t>(a & 0xFF);
        packed[1] = static_cast<std::uint8_t>(a >> 8);
    }
}

void CRawLinePacker::PackDuplexChannel(const std::uint16_t* samples, std::size_t a,
                                       std::uint8_t* packed) {
    // Six segments of e samples: front thirds at 0, e, 2e; back thirds at h, h + e, h + 2e.
    // Each group carries one sample per segment, taken from the segment's right end first,
    // in the segment sequence: back third, back first, front second, back second, front
    // third, front first.
    const std::size_t h = a / 2;
    const std::size_t e = a / 6;
    if (e == 0) {
        return;
    }
    // The six segments' right ends, read leftwards one sample per group.
    const std::uint16_t* const backThird = samples + a - 1;
    const std::uint16_t* const backFirst = samples + h + e - 1;
    const std::uint16_t* const frontSecond = samples + 2 * e - 1;
    const std::uint16_t* const backSecond = samples + h + 2 * e - 1;
    const std::uint16_t* const frontThird = samples + h - 1;
    const std::uint16_t* const frontFirst = samples + e - 1;
    // Two 12-bit samples in three bytes, as Pack12 packs them; written out here, as lines of
    // reference reads go through this for every channel.
    const auto pair = [](unsigned first, unsigned second, std::uint8_t* out) {
        first &= 0x0FFFu;
        second &= 0x0FFFu;
        out[0] = static_cast<std::uint8_t>(first & 0xFF);
        out[1] = static_cast<std::uint8_t>((first >> 8) | ((second & 0x0F) << 4));
        out[2] = static_cast<std::uint8_t>(second >> 4);
    };
    for (std::size_t g = 0; g < e; ++g, packed += 9) {
        const unsigned s0 = *(backThird - g);
        const unsigned s1 = *(backFirst - g);
        const unsigned s2 = *(frontSecond - g);
        const unsigned s3 = *(backSecond - g);
        const unsigned s4 = *(frontThird - g);
        const unsigned s5 = *(frontFirst - g);
        pair(s0, s1, packed);
        pair(s2, s3, packed + 3);
        pair(s4, s5, packed + 6);
    }
}

void CRawLinePacker::PackLine(const CSimLineFormat& format, const std::uint16_t* samples,
                              std::uint8_t* line) {
    const std::size_t bytes = format.LineBytes();
    std::fill(line, line + bytes, std::uint8_t{0});
    const std::size_t total = format.LineSamples();
    const std::size_t channelSamples = format.ChannelSamples();
    const std::size_t channels = static_cast<std::size_t>(format.Colours());
    const int bits = format.Bits();
    if (bits == 8) {
        for (std::size_t i = 0; i < total; ++i) {
            line[i] = static_cast<std::uint8_t>(samples[i]);
        }
        return;
    }
    if (bits == 16) {
        for (std::size_t i = 0; i < total; ++i) {
            line[2 * i] = static_cast<std::uint8_t>(samples[i] & 0xFF);
            line[2 * i + 1] = static_cast<std::uint8_t>(samples[i] >> 8);
        }
        return;
    }
    if (format.PixelOrder()) {
        Pack12(samples, total, line);
        return;
    }
    const std::size_t share = bytes / channels;
    for (std::size_t c = 0; c < channels; ++c) {
        if (format.Sides() == 2) {
            PackDuplexChannel(samples + c * channelSamples, channelSamples, line + c * share);
        } else {
            Pack12(samples + c * channelSamples, channelSamples, line + c * share);
        }
    }
}
