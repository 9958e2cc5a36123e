/*
 * Checks how CDunlinsStripView::FromStrip splits a raw strip into graph series and per-side text
 * for each sample count and data order, and how CDunlinsStripFile writes a strip as one value per
 * line. The two reference names are written reordered by pixel, and a failed write returns error
 * text and leaves no file.
 */
#include "service/CDunlinsStripView.h"

#include <gtest/gtest.h>

#include "service/CDunlinsStripFile.h"
#include "support/TestPaths.h"

#include <fstream>
#include <sstream>

namespace {

// A count of 1 makes each value a single read, so Max, Min and Avg are taken from the values as
// they stand.
CSumBuf Buffer(std::vector<std::uint32_t> values) {
    CSumBuf buffer(values.size());
    buffer.Values() = std::move(values);
    buffer.SetCount(1);
    return buffer;
}

TEST(DunlinsStripView, SplitsSidesAndChannelsByFormat) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> strip;
        int samples;
        int order;
        std::vector<std::vector<std::uint32_t>> series;
        const char* front;
        const char* back;
    };
    // Worked numbers: gray line order splits into halves, so back is 1000, 2000, 4095 with Avg
    // 7095 / 3 = 2365. Colour line order splits into thirds, each halved per side. Red front 1 and
    // 2 averages 1.5 and is shown as 2. Colour pixel order takes every third value, so both sides
    // show the same whole channel.
    const std::vector<Case> cases = {
        {"gray, line order: halves; the graph shows the whole strip",
         {10, 20, 30, 1000, 2000, 4095},
         1,
         16,
         {{10, 20, 30, 1000, 2000, 4095}},
         "F : Max =  30, Min =  10, Avg =  20",
         "B : Max = 4095, Min = 1000, Avg = 2365"},
        {"gray, pixel order: even columns front, odd back; front then back in the graph",
         {1, 100, 3, 300, 5, 500},
         1,
         32,
         {{1, 3, 5, 100, 300, 500}},
         "F : Max =   5, Min =   1, Avg =   3",
         "B : Max = 500, Min = 100, Avg = 300"},
        {"colour, line order: thirds are channels, each front half then back half",
         {1, 2, 11, 12, 3, 4, 13, 14, 5, 6, 15, 16},
         3,
         16,
         {{1, 2, 11, 12}, {3, 4, 13, 14}, {5, 6, 15, 16}},
         "R : Max =   2, Min =   1, Avg =   2\nG : Max =   4, Min =   3, Avg =   4\n"
         "B : Max =   6, Min =   5, Avg =   6",
         "R : Max =  12, Min =  11, Avg =  12\nG : Max =  14, Min =  13, Avg =  14\n"
         "B : Max =  16, Min =  15, Avg =  16"},
        {"colour, pixel order: interleaved by three; both sides show the whole channel",
         {1, 2, 3, 7, 8, 9},
         3,
         32,
         {{1, 7}, {2, 8}, {3, 9}},
         "R : Max =   7, Min =   1, Avg =   4\nG : Max =   8, Min =   2, Avg =   5\n"
         "B : Max =   9, Min =   3, Avg =   6",
         "R : Max =   7, Min =   1, Avg =   4\nG : Max =   8, Min =   2, Avg =   5\n"
         "B : Max =   9, Min =   3, Avg =   6"},
    };
    for (const Case& c : cases) {
        const CDunlinsStripView view =
            CDunlinsStripView::FromStrip(Buffer(c.strip), c.samples, c.order);
        ASSERT_EQ(view.series.size(), c.series.size()) << c.what;
        for (std::size_t s = 0; s < c.series.size(); ++s) {
            EXPECT_EQ(view.series[s].Values(), c.series[s]) << c.what << ", series " << s;
        }
        EXPECT_EQ(view.frontText, c.front) << c.what;
        EXPECT_EQ(view.backText, c.back) << c.what;
    }
}

TEST(DunlinsStripView, AnEmptyStripGivesNothingToShow) {
    for (int samples : {1, 3}) {
        // Both sample counts give no series and no text for an empty buffer.
        const CDunlinsStripView view = CDunlinsStripView::FromStrip(CSumBuf(), samples, 16);
        EXPECT_TRUE(view.series.empty());
        EXPECT_TRUE(view.frontText.empty());
        EXPECT_TRUE(view.backText.empty());
    }
}

std::string ReadAll(const std::filesystem::path& path) {
    // Binary mode keeps the file's newlines as written, so the text compares byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DunlinsStripFile, WhiteAndBlackReferencesGoPixelByPixelWithTheLastThirdFirst) {
    TestPaths::ScopedTempDir folder;
    // Red 1 2, green 11 12, blue 21 22.
    const CSumBuf strip = Buffer({1, 2, 11, 12, 21, 22});
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"cwhite.txt", "21\n11\n1\n22\n12\n2\n"},    {"cblack.txt", "21\n11\n1\n22\n12\n2\n"},
        {"CWHITE.txt", "1\n2\n11\n12\n21\n22\n"},  // exactly the two names
        {"my cwhite.txt", "1\n2\n11\n12\n21\n22\n"}, {"strip.txt", "1\n2\n11\n12\n21\n22\n"},
    };
    for (const Case& c : cases) {
        const auto path = folder.Path() / c.name;
        ASSERT_EQ(CDunlinsStripFile::Write(path, strip), std::nullopt) << c.name;
        EXPECT_EQ(ReadAll(path), c.text) << c.name;
    }
    // In a folder of its own, the name still decides.
    std::filesystem::create_directory(folder.Path() / "cwhite.txt.d");
    const auto nested = folder.Path() / "cwhite.txt.d" / "cwhite.txt";
    ASSERT_EQ(CDunlinsStripFile::Write(nested, strip), std::nullopt);
    EXPECT_EQ(ReadAll(nested), "21\n11\n1\n22\n12\n2\n");
}

TEST(DunlinsStripFile, ReorderingKeepsEveryColumnOfAStripNotDivisibleByThree) {
    // Thirds of 2, 2 and 3 columns: the last third's extra column follows at the end.
    const CSumBuf reordered =
        CDunlinsStripFile::PixelOrderLastThirdFirst(Buffer({1, 2, 11, 12, 21, 22, 23}));
    EXPECT_EQ(reordered.Values(), (std::vector<std::uint32_t>{21, 11, 1, 22, 12, 2, 23}));
}

TEST(DunlinsStripFile, AFileThatCannotBeWrittenIsReportedAndLeavesNothingBehind) {
    TestPaths::ScopedTempDir folder;
    const auto missing = folder.Path() / "no such folder" / "strip.txt";
    // The parent folder does not exist, so the write fails; the error text names the file and
    // nothing is created.
    const auto error = CDunlinsStripFile::Write(missing, Buffer({1, 2, 3}));
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("strip.txt"), std::string::npos) << *error;
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
