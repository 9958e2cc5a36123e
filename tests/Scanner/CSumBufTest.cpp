/*
 * Tests CSumBuf, a buffer of 32-bit column sums paired with a count of the lines they hold. Sample
 * lines are added to it, then it is averaged, searched, split, combined with other buffers,
 * resampled and written out. The helper Buffer builds most inputs directly, and each test checks
 * the exact values and counts that come out.
 */
#include "Scanner/adjust/CSumBuf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "Scanner/adjust/CSumBufList.h"
#include "support/TestPaths.h"

namespace {

// Sizes the buffer to the values, then replaces its sums and sets how many lines they stand for.
CSumBuf Buffer(std::vector<std::uint32_t> values, std::uint32_t count = 1) {
    CSumBuf buffer(values.size());
    buffer.Values() = std::move(values);
    buffer.SetCount(count);
    return buffer;
}

}  // namespace

TEST(SumBufTest, LinesAddUpAndAverageRounds) {
    CSumBuf sum(3);
    const std::uint16_t line[] = {10, 20, 30, 99};  // the fourth sample has no column
    for (int i = 0; i < 4; ++i) {
        sum.AddLine(line, 4);
    }
    sum[0] = 10;  // count 4, column 10 -> (10 + 2) / 4 = 3
    // The other columns give 80 / 4 = 20 and 120 / 4 = 30, and averaging resets the count to one
    // line.
    sum.Average();
    EXPECT_EQ(sum.Values(), (std::vector<std::uint32_t>{3, 20, 30}));
    EXPECT_EQ(sum.Count(), 1u);

    CSumBuf empty;
    empty.Average();  // nothing to divide by
    EXPECT_EQ(empty.MeanOfAll(), 0u);
    EXPECT_EQ(Buffer({1, 2, 4}, 2).MeanOfAll(), 1u);  // (7 + 3) / 6

    CSumBuf strided(2);
    const std::uint8_t bytes[] = {1, 2, 0, 3, 4, 0};
    // Two lines of two samples lie three bytes apart, so each line's third byte is skipped: 1 + 3
    // = 4, 2 + 4 = 6.
    strided.AddLines(bytes, 2, 2, 3);
    EXPECT_EQ(strided.Values(), (std::vector<std::uint32_t>{4, 6}));
    EXPECT_EQ(strided.Count(), 2u);

    // An empty buffer takes its size from the first buffer added, and the counts add up, 2 + 2 =
    // 4.
    CSumBuf total;
    total.Add(strided);
    total.Add(strided);
    EXPECT_EQ(total.Values(), (std::vector<std::uint32_t>{8, 12}));
    EXPECT_EQ(total.Count(), 4u);
}

TEST(SumBufTest, ExtremesOverRangesWithTheirFirstIndex) {
    const CSumBuf buffer = Buffer({5, 9, 1, 9, 1, 7});
    std::size_t index = 99;
    // 9 appears at indices 1 and 3, and the first index is reported.
    EXPECT_EQ(buffer.Maximum(&index), 9u);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(buffer.Minimum(&index), 1u);
    EXPECT_EQ(index, 2u);
    // A range starting at 4 with -1 for its end covers the tail {1, 7}.
    EXPECT_EQ(buffer.Maximum(4, -1, &index), 7u);
    EXPECT_EQ(index, 5u);
    EXPECT_EQ(buffer.Minimum(0, 2), 5u);
    // A start past the end finds nothing and gives 0.
    EXPECT_EQ(buffer.Maximum(10, 3), 0u);
    // Both 9 at index 1 and 7 at index 5 lie one away from 8, and the earlier index wins.
    EXPECT_EQ(buffer.Nearest(8), 1u);
}

TEST(SumBufTest, SplittingAndDeinterleaving) {
    const CSumBuf buffer = Buffer({0, 1, 2, 3, 4, 5}, 3);
    CSumBuf a, b, c;
    buffer.SplitHalves(a, b);
    EXPECT_EQ(a.Values(), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(b.Values(), (std::vector<std::uint32_t>{3, 4, 5}));
    // Each part keeps the source's line count.
    EXPECT_EQ(b.Count(), 3u);
    buffer.SplitThirds(a, b, c);
    EXPECT_EQ(c.Values(), (std::vector<std::uint32_t>{4, 5}));
    buffer.DeinterleaveTwo(a, b);
    EXPECT_EQ(b.Values(), (std::vector<std::uint32_t>{1, 3, 5}));
    buffer.DeinterleaveThree(a, b, c);
    EXPECT_EQ(c.Values(), (std::vector<std::uint32_t>{2, 5}));

    CSumBufList list;
    list.Add(a);
    list.Add(c);
    // DeinterleaveThree left a = {0, 3}, and Joined appends c = {2, 5} after it.
    EXPECT_EQ(list.Joined().Values(), (std::vector<std::uint32_t>{0, 3, 2, 5}));
    EXPECT_EQ(buffer.CopyRange(4, 10).Values(), (std::vector<std::uint32_t>{4, 5}));
}

TEST(SumBufTest, ArithmeticClampsAndKeepsCountsSensible) {
    CSumBuf lit = Buffer({100, 50, 10}, 2);
    // 50 - 60 clamps to 0 instead of wrapping, and the count drops to 1.
    lit.Subtract(Buffer({30, 60, 10}, 5));
    EXPECT_EQ(lit.Values(), (std::vector<std::uint32_t>{70, 0, 0}));
    EXPECT_EQ(lit.Count(), 1u);

    CSumBuf floored = Buffer({100, 50});
    // 50 - 60 stops at the floor, 5.
    floored.SubtractFloor(Buffer({30, 60}), 5);
    EXPECT_EQ(floored.Values(), (std::vector<std::uint32_t>{70, 5}));

    CSumBuf divided = Buffer({100, 50, 7});
    // A zero divisor column leaves its value, 50, as it was.
    divided.Divide(Buffer({10, 0, 7}));
    EXPECT_EQ(divided.Values(), (std::vector<std::uint32_t>{10, 50, 1}));
    divided.Divide(0);
    divided.Multiply(3);
    EXPECT_EQ(divided.Values(), (std::vector<std::uint32_t>{30, 150, 3}));

    CSumBuf slope = Buffer({10, 4, 9});
    // 4 - 10 is negative, and AbsoluteValue turns it into 6, while 9 - 4 gives 5.
    slope.Difference();
    slope.AbsoluteValue();
    EXPECT_EQ(slope.Values(), (std::vector<std::uint32_t>{6, 5}));
    slope.Reverse();
    EXPECT_EQ(slope.Values(), (std::vector<std::uint32_t>{5, 6}));
}

TEST(SumBufTest, ResampleGrowsByRepeatingAndShrinksByMode) {
    CSumBuf grown = Buffer({1, 2});
    grown.Resample(5);
    EXPECT_EQ(grown.Values(), (std::vector<std::uint32_t>{1, 1, 1, 2, 2}));

    struct Case {
        CSumBuf::ShrinkMode mode;
        std::vector<std::uint32_t> expected;
    };
    // The six values shrink pairwise as (4,8), (1,3), (9,5), and the alternate mode takes the
    // maximum, minimum, then maximum.
    const std::vector<Case> cases{
        {CSumBuf::ShrinkMode::kFirst, {4, 1, 9}},
        {CSumBuf::ShrinkMode::kAverage, {6, 2, 7}},
        {CSumBuf::ShrinkMode::kMaximum, {8, 3, 9}},
        {CSumBuf::ShrinkMode::kMinimum, {4, 1, 5}},
        {CSumBuf::ShrinkMode::kAlternateMaxMin, {8, 1, 9}},
    };
    for (const Case& c : cases) {
        CSumBuf shrunk = Buffer({4, 8, 1, 3, 9, 5});
        shrunk.Resample(3, c.mode);
        EXPECT_EQ(shrunk.Values(), c.expected) << static_cast<int>(c.mode);
    }
}

TEST(SumBufTest, WritesRawValuesAndSignedText) {
    TestPaths::ScopedTempDir dir;
    // As a signed value, 0xFFFFFFFF is written as -1 in the text file.
    CSumBuf buffer = Buffer({1, 0xFFFFFFFFu, 300});
    ASSERT_TRUE(buffer.WriteText(dir.Path() / "columns.txt"));
    std::ifstream text(dir.Path() / "columns.txt", std::ios::binary);
    std::stringstream read;
    read << text.rdbuf();
    EXPECT_EQ(read.str(), "1\n-1\n300\n");

    ASSERT_TRUE(buffer.WriteRaw(dir.Path() / "columns.raw"));
    std::ifstream raw(dir.Path() / "columns.raw", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(raw)),
                            std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 12u);
    // Each value takes four little-endian bytes, so 300 = 0x012C starts at byte 8.
    EXPECT_EQ(static_cast<unsigned char>(bytes[8]), 0x2C);
    EXPECT_EQ(static_cast<unsigned char>(bytes[9]), 0x01);
    EXPECT_FALSE(buffer.WriteText(dir.Path() / "missing" / "x.txt"));
}
