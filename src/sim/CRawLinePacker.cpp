#include "sim/CRawLinePacker.h"

#include <algorithm>
#include <array>

namespace {

// Position of a segment's samples within each interleaved group: in duplex the segment's
// order number, in simplex the rank of its order among the three front segments.
int SlotOf(const CSegmentLayout::Side& front, const tagSEGMENT& segment, bool duplex) {
    if (duplex) {
        return segment.order;
    }
    return static_cast<int>(std::count_if(front.begin(), front.end(), [&](const tagSEGMENT& other) {
        return other.order < segment.order;
    }));
}

bool IsImageSample(const tagSEGMENT& segment, int s) {
    if (segment.firstValid == 1) {
        return s < segment.firstCount;
    }
    return segment.secondValid == 1 && s >= segment.firstCount &&
           s < segment.firstCount + segment.secondCount;
}

}  // namespace

void CRawLinePacker::PackInterleaved8(const CSegmentLayout& layout, int width, bool duplex,
                                      std::span<const std::uint8_t> front,
                                      std::span<const std::uint8_t> back, std::uint8_t dummy,
                                      std::uint8_t* raw, std::size_t rawBytes) {
    std::fill(raw, raw + rawBytes, std::uint8_t{0});
    const std::size_t groupSize = duplex ? 6 : 3;
    const std::size_t groups =
        std::min(rawBytes / groupSize, static_cast<std::size_t>((duplex ? 2 * width : width) / 3));

    // Each side emits its image pixels segment by segment in spatial order; the back
    // sensor's spatial order is the mirror of the page.
    auto emitSide = [&](const CSegmentLayout::Side& side, std::span<const std::uint8_t> pixels,
                        bool mirrored) {
        const std::size_t total = pixels.size();
        std::size_t emitted = 0;
        for (const tagSEGMENT& segment : side) {
            const std::size_t slot =
                static_cast<std::size_t>(SlotOf(layout.Front(), segment, duplex));
            for (int s = 0; s < segment.RawLength(); ++s) {
                std::uint8_t value = dummy;
                if (IsImageSample(segment, s)) {
                    if (emitted < total) {
                        value = mirrored ? pixels[total - 1 - emitted] : pixels[emitted];
                    }
                    ++emitted;
                }
                if (static_cast<std::size_t>(s) < groups) {
                    raw[static_cast<std::size_t>(s) * groupSize + slot] = value;
                }
            }
        }
    };
    emitSide(layout.Front(), front, false);
    if (duplex) {
        emitSide(layout.Back(), back, true);
    }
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
    const std::array<std::size_t, 6> segmentEnds{a, h + e, 2 * e, h + 2 * e, h, e};
    std::array<std::uint16_t, 6> group{};
    for (std::size_t g = 0; g < e; ++g, packed += 9) {
        for (std::size_t k = 0; k < 6; ++k) {
            group[k] = samples[segmentEnds[k] - 1 - g];
        }
        Pack12(group.data(), 6, packed);
    }
}

void CRawLinePacker::PackLine(const CRawLineFormat& format, const std::uint16_t* samples,
                              std::uint8_t* line) {
    const std::size_t bytes = format.BytesPerLine();
    std::fill(line, line + bytes, std::uint8_t{0});
    const std::size_t total = format.LineSamples();
    const std::size_t channelSamples = format.ChannelSamples();
    const std::size_t channels = static_cast<std::size_t>(format.SamplesPerPixel());
    const int bits = format.BitsPerSample();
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
    if (!format.LineOrder()) {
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
