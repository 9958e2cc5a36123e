/*
 * Builds byte images of a correction table in a flash area and checks how CSimDokotaiArea parses
 * them, turns an entry's coefficients into per-pixel gains, and picks an entry for a scan. Table
 * lays out a 12-byte header followed by entries of a 34-byte header plus 16-bit values, and Area
 * pads the result with erased 0xFF bytes to CSimDokotaiArea::kSize. The tests first show that any
 * malformed or incomplete image yields no entries at all. They then trace gains as mean over
 * coefficient, and entry choice by side and sample count first, then nearest resolution, falling
 * back to dropout filter 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/CSimDokotaiArea.h"

namespace {

struct EntrySpec {
    int side = 0;
    // Number of planes; values holds them back to back, so the width is values.size() / samples.
    int samples = 1;
    int resolution = 300;
    // Dropout filter number written at byte 33 of the entry header; Find falls back to filter 0
    // when no entry has the asked filter.
    int filterB = 0;
    std::vector<std::uint16_t> values;  // samples planes of equal width
};

// Writes the low width bytes of value at byte offset at, least significant first; the caller must
// have sized bytes to hold them.
void PutLe(std::vector<Byte>& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<Byte>(value >> (8 * i));
    }
}

// A correction table laid out as the service tool's file is.
std::vector<Byte> Table(const std::vector<EntrySpec>& entries) {
    // The 12-byte table header holds 1 at offset 4 and the entry count at offset 8.
    std::vector<Byte> bytes(12, 0);
    PutLe(bytes, 4, 1, 4);
    PutLe(bytes, 8, static_cast<std::uint32_t>(entries.size()), 4);
    for (const EntrySpec& e : entries) {
        const std::size_t at = bytes.size();
        // Each entry is 34 header bytes plus two bytes per value, appended after the previous one.
        bytes.resize(at + 34 + 2 * e.values.size(), 0);
        const auto width = static_cast<std::uint32_t>(e.values.size() / e.samples);
        // Offset 0 holds the header size of 34. "A wrong header size" in the test below changes
        // this field in the second entry, and the whole table is then rejected.
        PutLe(bytes, at, 34, 2);
        PutLe(bytes, at + 2, static_cast<std::uint32_t>(e.side), 2);
        PutLe(bytes, at + 4, static_cast<std::uint32_t>(e.samples), 2);
        PutLe(bytes, at + 6, 16, 2);
        PutLe(bytes, at + 8, 4096, 4);
        PutLe(bytes, at + 12, width, 4);
        // Offset 16 holds a plane's byte length and offset 20 the total value bytes. A total that
        // disagrees with the width, as in "a length that does not match the width", also rejects
        // the table.
        PutLe(bytes, at + 16, width * 2, 4);
        PutLe(bytes, at + 20, static_cast<std::uint32_t>(e.values.size() * 2), 4);
        PutLe(bytes, at + 24, static_cast<std::uint32_t>(e.resolution), 2);
        PutLe(bytes, at + 26, 1, 2);
        PutLe(bytes, at + 28, 1, 4);
        bytes[at + 33] = static_cast<Byte>(e.filterB);
        for (std::size_t v = 0; v < e.values.size(); ++v) {
            PutLe(bytes, at + 34 + 2 * v, e.values[v], 2);
        }
    }
    return bytes;
}

// The area as flash holds it: the table, then erased flash up to the area's end.
std::vector<Byte> Area(std::vector<Byte> table) {
    // Flash past the table stays erased; an entry count larger than the entries written then
    // points parsing at 0xFF bytes.
    table.resize(CSimDokotaiArea::kSize, 0xFF);
    return table;
}

const std::vector<EntrySpec> kTwoEntries = {{0, 1, 300, 0, {4096, 4096, 4096, 4096}},
                                            {1, 1, 300, 0, {4096, 4096, 4096, 4096}}};

TEST(SimDokotaiAreaTest, AnAreaWithoutAWholeWellFormedTableCorrectsNothing) {
    struct Case {
        const char* name;
        std::function<std::vector<Byte>()> area;
        std::size_t entries;
    };
    const Case cases[] = {
        {"two entries", [] { return Area(Table(kTwoEntries)); }, 2},
        {"erased", [] { return std::vector<Byte>(CSimDokotaiArea::kSize, 0xFF); }, 0},
        {"all zero", [] { return std::vector<Byte>(CSimDokotaiArea::kSize, 0x00); }, 0},
        {"shorter than a header", [] { return std::vector<Byte>(5, 0); }, 0},
        {"more entries than a table has",
         [] {
             auto bytes = Area(Table(kTwoEntries));
             // The count of 65 is refused outright, even though the first two entries are valid.
             PutLe(bytes, 8, 65, 4);
             return bytes;
         },
         0},
        {"a count past the entries written (erased flash after them)",
         [] {
             auto bytes = Area(Table(kTwoEntries));
             PutLe(bytes, 8, 3, 4);
             return bytes;
         },
         0},
        {"a wrong header size",
         [] {
             auto bytes = Area(Table(kTwoEntries));
             // 12 + 34 + 8 = 54 is where the second entry starts: the header, then the first
             // entry's 34 bytes and its four 2-byte values.
             PutLe(bytes, 12 + 34 + 8, 33, 2);
             return bytes;
         },
         0},
        {"a length that does not match the width",
         [] {
             auto bytes = Area(Table(kTwoEntries));
             // 12 + 20 is the first entry's total-length field, which should be 8 for its four
             // values.
             PutLe(bytes, 12 + 20, 10, 4);
             return bytes;
         },
         0},
        {"an entry cut off by the end of the area",
         [] {
             // 300000 values take 600000 bytes, and resizing to kSize truncates them, so the entry
             // no longer fits.
             auto bytes = Table({{0, 1, 300, 0, std::vector<std::uint16_t>(300000, 4096)}});
             bytes.resize(CSimDokotaiArea::kSize);
             return bytes;
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Byte> area = c.area();
        const CSimDokotaiArea table = CSimDokotaiArea::Parse(area);
        EXPECT_EQ(table.Entries().size(), c.entries);
        // Find returns nullptr exactly when parsing yielded no entries, so a rejected area
        // corrects nothing.
        EXPECT_EQ(table.Find(0, 1, 300, 0, 0) != nullptr, c.entries > 0);
    }
}

TEST(SimDokotaiAreaTest, EachPixelIsDividedByItsCoefficientOverTheLinesMean) {
    // One column twice as white as the rest: its pixels lose, the others gain, the mean
    // stays. The front's line is stored from the far end, the back's from the start.
    const CSimDokotaiArea table = CSimDokotaiArea::Parse(Area(Table(
        {{0, 1, 300, 0, {8192, 4096, 4096, 4096}}, {1, 1, 300, 0, {8192, 4096, 4096, 4096}}})));
    // The mean of 8192, 4096, 4096, 4096 is 5120, and each gain is mean over coefficient:
    // 5120/4096 = 1.25 and 5120/8192 = 0.625. The front's list is reversed, so its 0.625 comes
    // last.
    const auto front = CSimDokotaiArea::Gains(*table.Find(0, 1, 300, 0, 0), 0, 0, 4, 300, 4);
    const auto back = CSimDokotaiArea::Gains(*table.Find(1, 1, 300, 0, 0), 0, 0, 4, 300, 4);
    EXPECT_EQ(front, (std::vector<float>{1.25f, 1.25f, 1.25f, 0.625f}));
    EXPECT_EQ(back, (std::vector<float>{0.625f, 1.25f, 1.25f, 1.25f}));
    // A scan at twice the entry's resolution, starting at its second pixel, finds each
    // pixel's column by its position.
    EXPECT_EQ(CSimDokotaiArea::Gains(*table.Find(1, 1, 600, 0, 0), 0, 1, 3, 600, 4),
              (std::vector<float>{0.625f, 1.25f, 1.25f}));

    // Coefficients of 0 correct nothing; an absurd one is held to the limit.
    const CSimDokotaiArea broken =
        CSimDokotaiArea::Parse(Area(Table({{1, 1, 300, 0, {0, 65535, 100, 100}}})));
    // Gains takes an entry reference directly, so Find's selection does not apply here.
    const auto held = CSimDokotaiArea::Gains(broken.Entries()[0], 0, 0, 4, 300, 4);
    EXPECT_EQ(held[0], 1.0f);
    EXPECT_EQ(held[1], static_cast<float>(CSimDokotaiArea::kLeastGain));
    EXPECT_EQ(held[2], static_cast<float>(CSimDokotaiArea::kMostGain));
}

TEST(SimDokotaiAreaTest, AScanTakesItsSidesModeFirstThenTheNearestResolution) {
    const CSimDokotaiArea table = CSimDokotaiArea::Parse(Area(Table({
        {0, 1, 300, 0, {1, 1}},
        {0, 1, 600, 0, {2, 2}},
        {0, 1, 300, 1, {3, 3}},  // red emphasis: dropout filter 1
        {0, 3, 300, 0, {4, 4, 4}},
        {1, 1, 300, 0, {5, 5}},
    })));
    ASSERT_EQ(table.Entries().size(), 5u);
    // Returns the first value of the chosen entry, which identifies it by the 1 to 5 the entries
    // were filled with, or 0 when none matches.
    const auto first = [&](int side, int samples, int resolution, int filterB) {
        const CSimDokotaiArea::Entry* entry = table.Find(side, samples, resolution, 0, filterB);
        return entry == nullptr ? 0 : entry->values[0];
    };
    EXPECT_EQ(first(0, 1, 300, 0), 1);
    // 500 dpi lies 100 from the 600 entry and 200 from the 300 entry, so the 600 entry is chosen.
    EXPECT_EQ(first(0, 1, 500, 0), 2);
    EXPECT_EQ(first(0, 1, 300, 1), 3);
    EXPECT_EQ(first(0, 1, 600, 2), 2);  // no entry for the filter: the gray one
    // The colour entry at 300 dpi is the only one with three samples, so it serves a 600 dpi
    // colour scan; sample count outranks resolution.
    EXPECT_EQ(first(0, 3, 600, 0), 4);
    // The back's only gray entry serves any resolution, here 200 dpi.
    EXPECT_EQ(first(1, 1, 200, 0), 5);
    EXPECT_EQ(first(1, 3, 300, 0), 0);  // nothing for a colour back
}

}  // namespace
