/*
 * Checks how CCmdError turns SCSI sense data, request-block images, numeric codes and plain text
 * into a message, and how it answers queries about them. Sense-based errors take their text from
 * the sense key together with ASC and ASCQ. Unknown combinations fall back either to a numbered
 * key-ASC-ASCQ form or to the bare "Unknown error.". Fixed texts pass through the installed
 * translator and the numbered form does not. The tests also fix the request-block layout: 80
 * bytes, the status in byte 1 and the sense from byte 64. Finally, the error can be thrown and
 * caught as a std::exception that is also a CMessage of type 4.
 */
#include "device/CCmdError.h"

#include <gtest/gtest.h>

#include "base/Translate.h"

namespace {

// Builds fixed-format sense with response code 0x70. The key goes in the low bits of byte 2, and
// ASC and ASCQ go in bytes 12 and 13. The extra argument ORs flag bits such as the
// incorrect-length bit 0x20 into byte 2 next to the key.
CCmdError SenseError(Byte key, Byte asc, Byte ascq, Byte extra = 0) {
    // Fourteen bytes are just enough to reach ASCQ at index 13; every other byte stays zero.
    std::vector<Byte> sense(14, 0);
    sense[0] = 0x70;
    sense[2] = static_cast<Byte>(key | extra);
    sense[12] = asc;
    sense[13] = ascq;
    return CCmdError::FromSense(sense);
}

struct MessageCase {
    Byte key;
    Byte asc;
    Byte ascq;
    const char* text;
};

class SenseMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(SenseMessages, TextFollowsKeyAndAdditionalSense) {
    const MessageCase& c = GetParam();
    EXPECT_EQ(SenseError(c.key, c.asc, c.ascq).Text(), c.text);
}

// The numbered fallback prints the key, ASC and ASCQ in decimal, so 3, 0x80, 0x03 becomes
// "3-128-3". In this table only keys 3 and 5 use it. Key 4 falls back to the hardware text, and
// keys 0, 2 and 6 give the bare text. Different codes can share one text: ASC 0x80 with ASCQ 0 or
// 2 both mean a jam, and ASC 0x3A reads the same under keys 3 and 5.
INSTANTIATE_TEST_SUITE_P(
    Table, SenseMessages,
    ::testing::Values(
        MessageCase{3, 0x80, 0x00, "Paper jammed in scanner; clear paper and continue."},
        MessageCase{3, 0x80, 0x01, "Scanner cover is open."},
        MessageCase{3, 0x80, 0x02, "Paper jammed in scanner; clear paper and continue."},
        MessageCase{3, 0x3A, 0x00, "No page was found in the feeder."},
        MessageCase{3, 0x60, 0x00, "Lamp was over."},
        MessageCase{4, 0x00, 0x00, "Scanner hardware problem."},
        MessageCase{4, 0x80, 0x04, "Scanner hardware problem."},
        MessageCase{5, 0x1A, 0x00, "Paramater list length error."},
        MessageCase{5, 0x20, 0x00, "Invalid operation code"},
        MessageCase{5, 0x24, 0x00, "Invalid cdb"},
        MessageCase{5, 0x26, 0x00, "Invalid field in parameter list."},
        MessageCase{5, 0x2C, 0x00, "Command sequence error."},
        MessageCase{5, 0x2C, 0x01, "Too many Windows specified."},
        MessageCase{5, 0x3A, 0x00, "No page was found in the feeder."},
        MessageCase{3, 0x80, 0x03, "Unknown error. 3-128-3"},
        MessageCase{5, 0x24, 0x01, "Unknown error. 5-36-1"},
        MessageCase{6, 0x29, 0x00, "Unknown error."}, MessageCase{0, 0x00, 0x00, "Unknown error."},
        MessageCase{2, 0x04, 0x01, "Unknown error."}));

TEST(CCmdError, NonScsiErrorsUseTheirMessage) {
    // An error built from text reports that text unchanged. SetContext appends " - " and then the
    // context.
    EXPECT_EQ(CCmdError("Motor Check Time Out!").Text(), "Motor Check Time Out!");
    CCmdError withContext("Motor Check Time Out!");
    withContext.SetContext("X");
    EXPECT_EQ(withContext.Text(), "Motor Check Time Out! - X");
    // An empty message falls back to the generic text rather than showing nothing.
    EXPECT_EQ(CCmdError(std::string()).Text(), "Unknown error.");
    // A code without text of its own, such as 160, also gives the generic text. FromCode always
    // builds a four-byte image that is not a SCSI error.
    EXPECT_EQ(CCmdError::FromCode(160).Text(), "Unknown error.");
    EXPECT_EQ(CCmdError::FromCode(8).Size(), 4u);
    EXPECT_FALSE(CCmdError::FromCode(8).IsScsiError());
}

TEST(CCmdError, RequestBlockStatusDecidesWhetherSenseIsUsed) {
    // The 80-byte request block puts the sense at byte 64, so the key sits at 66 and ASC and ASCQ
    // at 76 and 77.
    std::vector<Byte> block(80, 0);
    block[64 + 2] = 3;
    block[64 + 12] = 0x80;
    block[64 + 13] = 0x01;
    // Statuses 1 and 4 both make the sense count. With status 2 the same sense is ignored.
    for (Byte status : {Byte{1}, Byte{4}}) {
        block[1] = status;
        EXPECT_EQ(CCmdError::FromRequestBlock(block).Text(), "Scanner cover is open.");
    }
    block[1] = 2;
    EXPECT_EQ(CCmdError::FromRequestBlock(block).Text(), "Unknown error.");
    // An image of the wrong size is not a SCSI error and has no message.
    EXPECT_EQ(CCmdError::FromRequestBlock(std::vector<Byte>(79, 4)).Text(), "Unknown error.");
}

TEST(CCmdError, HardwareErrorCarriesTheFailingUnit) {
    CCmdError error = SenseError(4, 0x80, 0x04);
    error.SetContext("Main Motor Error");
    EXPECT_EQ(error.Text(), "Scanner hardware problem. - Main Motor Error");
    // what() returns the same text as Text(), context included.
    EXPECT_STREQ(error.what(), "Scanner hardware problem. - Main Motor Error");
}

TEST(CCmdError, QueriesReadTheSenseData) {
    // Byte 2 holds key 3 with bit 0x20 set. Bytes 3 to 6 hold the information field 00 0F F0 00,
    // which is read big-endian as 0x000FF000.
    std::vector<Byte> sense = {0x70, 0, 0x20 | 0x03, 0x00, 0x0F, 0xF0, 0x00,
                               0,    0, 0,           0,    0,    0x3A, 0x02};
    CCmdError error = CCmdError::FromSense(sense);
    EXPECT_TRUE(error.IsScsiError());
    // Sense given on its own is still stored as an 80-byte request block. Its byte 1 reads 4, a
    // status for which the sense counts, and SenseBytes hands back 16 bytes of it.
    EXPECT_EQ(error.Size(), 80u);
    EXPECT_EQ(error[1], 4);
    EXPECT_EQ(error.SenseKey(), 3);
    EXPECT_EQ(error.Asc(), 0x3A);
    EXPECT_EQ(error.Ascq(), 0x02);
    EXPECT_EQ(error.AscAscq(), 0x3A02);
    EXPECT_TRUE(error.HasIncorrectLength());
    EXPECT_EQ(error.Information(), 0x000FF000u);
    EXPECT_TRUE(error.Matches(3, 0x3A, 0x02));
    // The two-argument form takes ASC and ASCQ packed as ASC × 256 + ASCQ, which is 0x3A02 here.
    EXPECT_TRUE(error.Matches(3, std::uint16_t{0x3A02}));
    EXPECT_FALSE(error.Matches(5, 0x3A, 0x02));
    EXPECT_FALSE(error.Matches(3, 0x3A, 0x00));
    EXPECT_EQ(error.SenseBytes().size(), 16u);
    EXPECT_EQ(error.SenseBytes()[12], 0x3A);

    CCmdError text("plain");
    EXPECT_FALSE(text.IsScsiError());
    // A text error still reports fourteen zero sense bytes, yet it matches nothing, not even all
    // zeros.
    EXPECT_EQ(text.SenseBytes(), std::vector<Byte>(14, 0));
    EXPECT_FALSE(text.Matches(0, 0, 0));
    EXPECT_FALSE(text.HasIncorrectLength());
    EXPECT_EQ(text.Information(), 0u);
}

TEST(CCmdError, FixedTextsPassThroughTheTranslatorButTheNumberedFormatDoesNot) {
    // The bracketing translator makes it visible which texts were translated.
    SetTranslator([](std::string_view english) { return "[" + std::string(english) + "]"; });
    EXPECT_EQ(SenseError(3, 0x80, 0x01).Text(), "[Scanner cover is open.]");
    EXPECT_EQ(SenseError(3, 0x80, 0x03).Text(), "Unknown error. 3-128-3");
    EXPECT_EQ(SenseError(6, 0, 0).Text(), "[Unknown error.]");
    // An empty function removes the translator again, so later tests see plain English.
    SetTranslator({});
    EXPECT_EQ(SenseError(3, 0x80, 0x01).Text(), "Scanner cover is open.");
}

// Only a failure that carries nothing about its cause counts as unanswered, and only a cut
// transfer without any other sense as short; the others say what they are themselves.
TEST(CCmdError, TellsALostAnswerAndACutTransferFromOtherFailures) {
    struct Case {
        CCmdError error;
        bool unanswered;
        bool shortTransfer;
    };
    // The all-zero request block has status 0, yet like the all-zero sense it counts as
    // unanswered. The incorrect-length bit makes a short transfer only together with key 0.
    const Case cases[] = {
        {SenseError(0, 0, 0), true, false},
        {SenseError(0, 0, 0, 0x20), false, true},
        {SenseError(3, 0x80, 0x01), false, false},
        {SenseError(3, 0, 0, 0x20), false, false},
        {SenseError(7, 0x27, 0), false, false},
        {CCmdError::FromRequestBlock(std::vector<Byte>(80, 0)), true, false},
        {CCmdError::FromCode(5), false, false},
        {CCmdError("plain"), false, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Streaming i labels a failure with the row that caused it.
        EXPECT_EQ(cases[i].error.IsUnanswered(), cases[i].unanswered) << i;
        EXPECT_EQ(cases[i].error.IsShortTransfer(), cases[i].shortTransfer) << i;
    }
}

TEST(CCmdError, IsAMessageOfTypeFourThatCanBeCaughtAsAnException) {
    try {
        throw SenseError(3, 0x3A, 0);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "No page was found in the feeder.");
        // Catching as std::exception keeps the dynamic type, so casting back through CCmdError to
        // CMessage reaches Type(), which is 4 here.
        EXPECT_EQ(dynamic_cast<const CMessage&>(dynamic_cast<const CCmdError&>(e)).Type(), 4);
    }
}

}  // namespace
