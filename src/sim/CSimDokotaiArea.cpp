/*
 * Turns the raw bytes of the adjustment flash area into a table of coefficient entries, and turns
 * one entry into gains for each pixel. Parse walks a 12-byte file header, whose entry count sits
 * at offset 8, and then entries that each have a 34-byte header followed by 16-bit little-endian
 * coefficients. It keeps the entries only when every one of them checks out. Find picks the entry
 * for a scan's side and samples, and Gains maps each scan pixel onto a column of the chosen plane,
 * giving the line's mean over that column's coefficient, held within bounds.
 */
#include "sim/CSimDokotaiArea.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::size_t kFileHeader = 12;
constexpr std::size_t kEntryHeader = 34;
// The coefficient that means as white as the plate; an entry that states any other unity is
// rejected.
constexpr std::uint32_t kUnity = 4096;

// Reads `width` bytes from `at` as a little-endian number, putting the last byte into the top
// bits, so bytes 22h 00h give 34; the caller must have checked that those bytes exist.
std::uint32_t Le(std::span<const Byte> bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

}  // namespace

CSimDokotaiArea CSimDokotaiArea::Parse(std::span<const Byte> area) {
    // Bytes past kSize are ignored, so a larger span reads exactly like the area alone.
    const std::span<const Byte> bytes = area.first(std::min(area.size(), kSize));
    CSimDokotaiArea table;
    if (bytes.size() < kFileHeader) {
        return table;
    }
    const std::uint32_t count = Le(bytes, 8, 4);
    if (count == 0 || count > kMostEntries) {
        return table;  // erased (FFh) or zero flash, or no table at all
    }
    std::size_t at = kFileHeader;
    std::vector<Entry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Every size check comes before the reads it guards, so Le stays inside the span; `at`
        // never passes the size, so the subtraction cannot wrap.
        if (bytes.size() - at < kEntryHeader) {
            return table;
        }
        Entry entry;
        entry.side = static_cast<int>(Le(bytes, at + 2, 2));
        entry.samplesPerPixel = static_cast<int>(Le(bytes, at + 4, 2));
        const std::uint32_t bits = Le(bytes, at + 6, 2);
        const std::uint32_t unity = Le(bytes, at + 8, 4);
        entry.width = Le(bytes, at + 12, 4);
        const std::uint32_t length = Le(bytes, at + 20, 4);
        entry.resolution = static_cast<int>(Le(bytes, at + 24, 2));
        entry.filterA = bytes[at + 32];
        entry.filterB = bytes[at + 33];
        // Each header field must hold its one expected value: header size 34, side 0 or 1, one or
        // three samples, 16 bits, unity 4096, resolution 50..1200, and a length of two bytes per
        // value per plane; width 5104 with three samples, for example, needs exactly 30624 bytes.
        const bool sane =
            Le(bytes, at, 2) == kEntryHeader && entry.side <= 1 &&
            (entry.samplesPerPixel == 1 || entry.samplesPerPixel == 3) && bits == 16 &&
            unity == kUnity && entry.width > 0 && entry.width <= kSize && entry.resolution >= 50 &&
            entry.resolution <= 1200 &&
            length == entry.width * 2u * static_cast<std::uint32_t>(entry.samplesPerPixel);
        at += kEntryHeader;
        // A bad entry, or one cut short, drops the whole table, even the entries read before it,
        // because table.entries_ is set only after the loop.
        if (!sane || bytes.size() - at < length) {
            return table;
        }
        entry.values.resize(length / 2);
        for (std::size_t v = 0; v < entry.values.size(); ++v) {
            entry.values[v] = static_cast<std::uint16_t>(Le(bytes, at + 2 * v, 2));
        }
        at += length;
        entries.push_back(std::move(entry));
    }
    table.entries_ = std::move(entries);
    return table;
}

// Ranks first by whether both filters match, then by resolution distance. A filter match at 600
// dpi beats a mismatch at 300 dpi. When a 300 dpi scan has 200 and 400 dpi entries, both 100 away,
// the strict < keeps the earlier one.
const CSimDokotaiArea::Entry* CSimDokotaiArea::Find(int side, int samplesPerPixel, int resolution,
                                                    int filterA, int filterB) const {
    const Entry* best = nullptr;
    const auto rank = [&](const Entry& e) {
        const int filters = (e.filterA == filterA && e.filterB == filterB) ? 0 : 1;
        return std::pair{filters, std::abs(e.resolution - resolution)};
    };
    for (const Entry& entry : entries_) {
        if (entry.side != side || entry.samplesPerPixel != samplesPerPixel) {
            continue;
        }
        if (best == nullptr || rank(entry) < rank(*best)) {
            best = &entry;
        }
    }
    return best;
}

std::vector<float> CSimDokotaiArea::Gains(const Entry& entry, int plane, int first, int count,
                                          int xResolution, int sensorPixels) {
    // Every gain starts at 1, so any early return leaves the pixels uncorrected; a negative count
    // gives an empty vector.
    std::vector<float> gains(static_cast<std::size_t>(std::max(count, 0)), 1.0f);
    const std::size_t width = entry.width;
    // A plane the entry does not have, such as plane 1 of a one-sample entry, fails the size check
    // below and gets gains of 1.
    const std::size_t offset = static_cast<std::size_t>(std::clamp(plane, 0, 2)) * width;
    if (width == 0 || sensorPixels <= 0 || xResolution <= 0 ||
        offset + width > entry.values.size()) {
        return gains;
    }
    const std::span<const std::uint16_t> line(entry.values.data() + offset, width);
    // The mean over the columns that carry a coefficient at all.
    double sum = 0;
    std::size_t used = 0;
    for (std::uint16_t value : line) {
        if (value != 0) {
            sum += value;
            ++used;
        }
    }
    if (used == 0) {
        return gains;
    }
    const double mean = sum / static_cast<double>(used);
    for (int k = 0; k < count; ++k) {
        // The pixel's centre in the entry's pixels, then in the line's columns; the front's
        // line runs from the far end.
        const double atEntry = (first + k + 0.5) * entry.resolution / xResolution;
        // Example: entry at 300 dpi, scan at 600 dpi, first 0, k 0: atEntry = 0.5 × 300 / 600 =
        // 0.25. With width equal to sensorPixels, that is column 0, which on the front is stored
        // at index width − 1.
        const auto column =
            static_cast<std::size_t>(std::clamp(atEntry * static_cast<double>(width) / sensorPixels,
                                                0.0, static_cast<double>(width - 1)));
        const std::uint16_t value = line[entry.side == 0 ? width - 1 - column : column];
        // Zero coefficients leave the pixel at 1. A mean of 4000 over a value of 5000 gives 0.8,
        // while a value of 1000 would give 4.0, which is held at kMostGain 2.0.
        const double gain = value == 0 ? 1.0 : mean / value;
        gains[static_cast<std::size_t>(k)] =
            static_cast<float>(std::clamp(gain, kLeastGain, kMostGain));
    }
    return gains;
}
