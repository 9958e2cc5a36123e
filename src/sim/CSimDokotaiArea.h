#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/CMsgBuffer.h"

// The light correction data that the service tool leaves in the adjustment flash area, as
// the scanner's image path reads it: per side, colour mode and resolution, one coefficient
// line per colour plane telling how much whiter a sheet in the paper path looks than the
// reference plate (4096 = as white), column by column.
//
// Shading makes the plate read flat; a sheet lies elsewhere in the light and is not flat
// after it by as much as these lines vary. The image path divides each column by its
// coefficient over the line's mean, which leaves the sheet flat and its mean level as it
// was. An area that does not hold a whole, well-formed table (erased, zero, cut short,
// damaged) corrects nothing: a scanner never trusts half a table.
class CSimDokotaiArea {
public:
    static constexpr std::uint32_t kStart = 0x10080000;
    static constexpr std::size_t kSize = 0x80000;
    // More entries than three modes at a few resolutions on two sides is not a table.
    static constexpr std::uint32_t kMostEntries = 64;
    // A column's correction stays within these factors, so a broken coefficient (0, or
    // 65535 of erased flash in the middle of a line) cannot black out or burn a column.
    static constexpr double kLeastGain = 0.5;
    static constexpr double kMostGain = 2.0;

    struct Entry {
        int side = 0;  // 0 front, 1 back
        int samplesPerPixel = 1;
        int resolution = 300;
        int filterA = 0;
        int filterB = 0;
        std::uint32_t width = 0;  // values per plane
        // samplesPerPixel planes of width values each, in the order they are stored: the
        // front from the far end of the line, the back from its start.
        std::vector<std::uint16_t> values;
    };

    CSimDokotaiArea() = default;
    // Reads the area's bytes (at most kSize are looked at).
    static CSimDokotaiArea Parse(std::span<const Byte> area);

    bool Empty() const { return entries_.empty(); }
    const std::vector<Entry>& Entries() const { return entries_; }

    // The entry the image path uses for a scan: the side's entry of the scan's samples per
    // pixel, preferring the scan's filters and then the nearest resolution; null when the
    // table has none for the side and samples.
    const Entry* Find(int side, int samplesPerPixel, int resolution, int filterA,
                      int filterB) const;

    // The gain of each of `count` pixels of a scan at xResolution, starting at sensor pixel
    // `first`, for plane `plane` of the entry; `sensorPixels` is how many valid pixels the
    // sensor has at the entry's resolution (what the entry's line spans).
    static std::vector<float> Gains(const Entry& entry, int plane, int first, int count,
                                    int xResolution, int sensorPixels);

private:
    std::vector<Entry> entries_;
};
