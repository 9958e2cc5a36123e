/*
 * Tests CCountersLogic, which edits counters held at fixed byte offsets of the scanner's service
 * data page. A set must change only its own bytes, and a box that fails to parse still writes the
 * page back unchanged. kPatterned places values at offsets 4, 28, 32 and 68, so any stray change
 * shows up.
 */
#include "service/CCountersLogic.h"

#include "service/ServiceLogicFixture.h"

namespace {

constexpr const char* kPatterned = R"({"serial": "SER-123456789",
    "counters": {"4": 1200, "28": 5, "32": 7, "68": 9}})";

TEST_F(ServiceLogicTest, SetTotalCountChangesOnlyBytesFourToSeven) {
    Start(kPatterned);
    CCountersLogic counters(Scanner());
    const CServiceData before = Page();

    // 305419896 is 12345678h, stored high byte first: byte 4 holds 12h and byte 7 holds 78h.
    counters.SetTotalCount("305419896");  // 12345678h

    const CServiceData after = Page();
    for (std::size_t i = 0; i < CServiceData::kSize; ++i) {
        if (i < 4 || i > 7) {
            EXPECT_EQ(after.GetByte(i), before.GetByte(i)) << "byte " << i;
        }
    }
    EXPECT_EQ(after.GetByte(4), 0x12);
    EXPECT_EQ(after.GetByte(7), 0x78);
    EXPECT_EQ(counters.TotalCountText(), "305419896");
}

TEST_F(ServiceLogicTest, BoxThatDoesNotParseSendsThePageBackUnchanged) {
    Start(kPatterned);
    CCountersLogic counters(Scanner());
    // Rejected in turn: empty text, a letter, a sign, 2^32 (one past the largest unsigned 32-bit
    // value) and a leading space.
    for (const char* box : {"", "12a", "-1", "4294967296", " 5"}) {
        const CServiceData before = Page();
        Sent();
        counters.SetTotalCount(box);
        const auto log = Sent();
        // Exactly one command with first byte 2Ah is sent, even when nothing changes.
        EXPECT_EQ(Count(log, 0x2A), 1) << "the page goes back for '" << box << "'";
        EXPECT_EQ(Page().Vector(), before.Vector()) << box;
    }
}

TEST_F(ServiceLogicTest, SecondCounterWritesOffsetTwentyEight) {
    Start(kPatterned);
    CCountersLogic counters(Scanner());
    counters.SetSecondCounter("77");
    EXPECT_EQ(Page().SecondCounter(), 77u);
    EXPECT_EQ(Page().TotalCount(), 1200u);
}

TEST_F(ServiceLogicTest, TotalCountShowsSignedAndZeroInBootMode) {
    Start(R"({"counters": {"4": 3000000000}})");
    CCountersLogic counters(Scanner());
    // 3000000000 does not fit a signed 32-bit int, so the text shows it wrapped to -1294967296.
    EXPECT_EQ(counters.TotalCountText(), std::to_string(static_cast<std::int32_t>(3000000000u)));

    Scanner().ChangeBootMode();
    Scanner().Identify(0);
    Sent();
    // In boot mode the text is "0" and the page is not read.
    EXPECT_EQ(counters.TotalCountText(), "0");
    EXPECT_EQ(Count(Sent(), 0x28), 0) << "no read in boot mode";
}

TEST(CountersParse, UnsignedDecimalOnly) {
    EXPECT_EQ(CCountersLogic::ParseUnsigned("0"), 0u);
    EXPECT_EQ(CCountersLogic::ParseUnsigned("4294967295"), 4294967295u);
    EXPECT_FALSE(CCountersLogic::ParseUnsigned("4294967296"));
    EXPECT_FALSE(CCountersLogic::ParseUnsigned(""));
    // Exponent notation is refused; only plain decimal digits parse.
    EXPECT_FALSE(CCountersLogic::ParseUnsigned("1e3"));
}

}  // namespace
