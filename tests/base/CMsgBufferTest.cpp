/*
 * Tests CMsgBuffer's sizing, filling, copying and comparing, its column averages over whole rows
 * and its byte-pair swap, and checks that CMessage::Type gives each message kind's own code when
 * called through the base pointer.
 */
#include "base/CMsgBuffer.h"

#include <gtest/gtest.h>

#include <memory>

#include "commands/CPageData.h"
#include "device/CCDB.h"
#include "device/CCmdError.h"

namespace {

// Wraps a braced byte list as a span so buffers to compare can be written inline.
CMsgBuffer BufferOf(std::initializer_list<Byte> bytes) {
    return CMsgBuffer(std::span<const Byte>(bytes.begin(), bytes.size()));
}

TEST(CMsgBuffer, ConstructFillAssignCopyEqual) {
    CMsgBuffer buffer(5);
    EXPECT_EQ(buffer.Size(), 5u);
    EXPECT_EQ(buffer.Sum(), 0u);
    buffer.Fill(0xFF);
    EXPECT_EQ(buffer.Sum(), 5u * 255u);

    const Byte source[] = {1, 2, 3};
    buffer.Assign(source, 3);
    EXPECT_TRUE(buffer.Equal(BufferOf({1, 2, 3})));
    // Equal compares both size and content: a shorter buffer or one differing in a byte is not
    // equal.
    EXPECT_FALSE(buffer.Equal(BufferOf({1, 2})));
    EXPECT_FALSE(buffer.Equal(BufferOf({1, 2, 4})));

    CMsgBuffer copy;
    copy.Copy(buffer);
    EXPECT_TRUE(copy.Equal(buffer));

    buffer.SetSize(6);
    EXPECT_TRUE(buffer.Equal(BufferOf({1, 2, 3, 0, 0, 0}))) << "growing fills with zero";
}

struct ColumnCase {
    std::vector<Byte> bytes;
    std::size_t rowLength;
    std::vector<Byte> expected;
};

class ColumnAverages : public ::testing::TestWithParam<ColumnCase> {};

// Each column averages the bytes at that offset over whole rows only, rounding half up; in every
// case the result has rowLength entries, even when no whole row exists.
TEST_P(ColumnAverages, RoundsOverWholeRowsOnly) {
    const ColumnCase& c = GetParam();
    CMsgBuffer buffer(std::span<const Byte>(c.bytes));
    std::vector<Byte> result;
    buffer.ColumnAverages(c.rowLength, result);
    EXPECT_EQ(result, c.expected);
}

// In the 255 case, rounding half up gives (255 + 255 + 1) / 2 = 255, with no wrap past a byte.
INSTANTIATE_TEST_SUITE_P(Cases, ColumnAverages,
                         ::testing::Values(
                             // 10 bytes, rows of 4: two rows, the last two bytes are ignored.
                             ColumnCase{{1, 2, 3, 4, 2, 3, 4, 5, 250, 250}, 4, {2, 3, 4, 5}},
                             // (1 + 2 + 1) / 2 rounds half up: (3 + 1) / 2 = 2.
                             ColumnCase{{1, 2}, 1, {2}},
                             ColumnCase{{255, 255, 255, 255}, 2, {255, 255}},
                             // Fewer bytes than one row: no whole row, all averages 0.
                             ColumnCase{{9, 9, 9}, 4, {0, 0, 0, 0}}, ColumnCase{{}, 3, {0, 0, 0}}));

struct SwapCase {
    std::vector<Byte> before;
    std::vector<Byte> after;
};

class SwapBytePairs : public ::testing::TestWithParam<SwapCase> {};

// Each full pair of bytes is reversed and an odd last byte stays put, so 1 2 3 4 5 becomes 2 1 4 3
// 5.
TEST_P(SwapBytePairs, SwapsWholeWords) {
    CMsgBuffer buffer(std::span<const Byte>(GetParam().before));
    buffer.SwapBytePairs();
    EXPECT_EQ(buffer.Vector(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwapBytePairs,
                         ::testing::Values(SwapCase{{}, {}}, SwapCase{{7}, {7}},
                                           SwapCase{{1, 2}, {2, 1}},
                                           SwapCase{{1, 2, 3, 4, 5}, {2, 1, 4, 3, 5}}));

// Type is called through a CMessage pointer, yet the buffer, the CCDB and the page data give 5
// while the command error gives 4, so each object answers by its own type.
TEST(CMessage, TypeCodesHoldThroughTheBaseInterface) {
    std::vector<std::pair<std::unique_ptr<CMessage>, int>> messages;
    messages.emplace_back(std::make_unique<CMsgBuffer>(3), 5);
    messages.emplace_back(std::make_unique<CCDB>(CCDB{0x28, 0}), 5);
    messages.emplace_back(std::make_unique<CPageData>(16), 5);
    messages.emplace_back(std::make_unique<CCmdError>("x"), 4);
    for (const auto& [message, code] : messages) {
        EXPECT_EQ(message->Type(), code);
    }
}

}  // namespace
