#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "scan/CPixelTrim.h"
#include "scan/CRawLineFormat.h"
#include "scan/CSegmentLayout.h"

// How the simulated scanner lays out the image data it sends: the sensor's segment
// interleaving for 8-bit page data and the packed 12-bit formats of reference reads. Each
// operation is the exact inverse of the tool's unpacking, written from the sensor's point
// of view (segments emit their samples, the host reassembles them).
class CRawLinePacker {
public:
    // One raw 8-bit line as the sensor sends it. front holds the front side's image pixels
    // left to right (the layout's front valid count), back the back side's as they appear on
    // the decoded image. The back sensor scans mirrored, so its pixels leave the sensor in
    // reverse. Dummy pixels carry `dummy`; bytes beyond the segments stay 0.
    static void PackInterleaved8(const CSegmentLayout& layout, int width, bool duplex,
                                 std::span<const std::uint8_t> front,
                                 std::span<const std::uint8_t> back, std::uint8_t dummy,
                                 std::uint8_t* raw, std::size_t rawBytes);

    // count 12-bit samples, two in three bytes (an odd last sample takes two bytes).
    static void Pack12(const std::uint16_t* samples, std::size_t count, std::uint8_t* packed);
    // One duplex line-order channel line of a samples (front half, back half) as the six
    // sensor segments send it: segment streams interleaved sample by sample, each segment
    // read out from its right end.
    static void PackDuplexChannel(const std::uint16_t* samples, std::size_t a,
                                  std::uint8_t* packed);
    // A whole raw line of format.BytesPerLine() bytes from format.LineSamples() samples.
    static void PackLine(const CRawLineFormat& format, const std::uint16_t* samples,
                         std::uint8_t* line);

    // Spreads kept samples over the raw positions of `walks` channel lines, filling the
    // positions the trim removes with `dummy`.
    template <typename T>
    static std::vector<T> InsertDummies(const CPixelTrim& trim, std::span<const T> kept, int walks,
                                        T dummy) {
        std::vector<T> raw;
        raw.reserve(static_cast<std::size_t>(trim.RawLength()) * static_cast<std::size_t>(walks));
        std::size_t next = 0;
        for (int w = 0; w < walks; ++w) {
            for (const CPixelTrim::Run& run : trim.Runs()) {
                for (int i = 0; i < run.count; ++i) {
                    raw.push_back(run.keep && next < kept.size() ? kept[next++] : dummy);
                }
            }
        }
        return raw;
    }
};
