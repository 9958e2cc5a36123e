/*
 * Tests the byte layouts of two 128-byte service pages and of error-log records. CServiceData and
 * CServiceUserData start zeroed at the transfer length of the block that moves them and keep
 * multi-byte fields big-endian at fixed offsets. Reads and clears that would run past a shortened
 * page throw std::out_of_range. Pattern-filled pages show that each setter touches only its own
 * bytes. CErrorLogRecord decodes 12-byte records, and ParseAll splits a buffer into whole records
 * up to a given count.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "commands/CErrorLogRecord.h"
#include "commands/CServiceData.h"
#include "commands/CServiceUserData.h"
#include "commands/Commands.h"

namespace {

// A page whose every byte differs, so a field written in the wrong place shows.
template <class Page>
Page PatternPage() {
    Page page;
    // Each byte holds its offset plus one, e.g. 108 at offset 107, so a field written one byte off
    // shows up at once.
    for (std::size_t i = 0; i < page.Size(); ++i) page[i] = static_cast<Byte>(i + 1);
    return page;
}

TEST(CServiceData, StartsAsAZeroPageOfTheTransferLength) {
    const CServiceData data;
    const CServiceUserData user;
    EXPECT_EQ(data.Vector(), std::vector<Byte>(128, 0));
    EXPECT_EQ(user.Vector(), std::vector<Byte>(128, 0));
    // Tying each size to its block's DataLength lets a page built here be sent or received whole.
    EXPECT_EQ(data.Size(), commands::ReadServiceData().DataLength());
    EXPECT_EQ(user.Size(), commands::WriteServiceUserData().DataLength());
    EXPECT_EQ(data.Type(), CMessage::kBuffer);
}

TEST(CServiceData, FieldsSitBigEndianAtTheirOffsets) {
    CServiceData page;
    // -2 as a 32-bit two's-complement value fills bytes 0 to 3 with FFh FFh FFh FEh.
    page.SetSensorPositionCorrection(-2);
    page.SetTotalCount(0x01020304);
    page.SetSecondCounter(0xA1A2A3A4);
    // Counter index 10 lands at 88; the reads below show that index 0 is the same field as
    // TotalCount at 4 and index 1 the same as SecondCounter at 28.
    page.SetCounter(10, 0xB1B2B3B4);
    page.SetSensorType(2);
    page.SetSecondTypeByte(0x7E);

    std::vector<Byte> expected(128, 0);
    for (std::size_t i = 0; i < 4; ++i) expected[i] = 0xFF;
    expected[3] = 0xFE;
    expected[4] = 0x01, expected[5] = 0x02, expected[6] = 0x03, expected[7] = 0x04;
    expected[28] = 0xA1, expected[29] = 0xA2, expected[30] = 0xA3, expected[31] = 0xA4;
    expected[88] = 0xB1, expected[89] = 0xB2, expected[90] = 0xB3, expected[91] = 0xB4;
    expected[60] = 2;
    expected[62] = 0x7E;
    EXPECT_EQ(page.Vector(), expected);

    EXPECT_EQ(page.SensorPositionCorrection(), -2);
    EXPECT_EQ(page.TotalCount(), 0x01020304u);
    EXPECT_EQ(page.Counter(0), 0x01020304u);
    EXPECT_EQ(page.SecondCounter(), 0xA1A2A3A4u);
    EXPECT_EQ(page.Counter(1), 0xA1A2A3A4u);
    EXPECT_EQ(page.SensorType(), 2);
    EXPECT_EQ(page.SecondTypeByte(), 0x7E);
    // Counter indexes run from 0 to 10, and 11 is refused.
    EXPECT_THROW(page.Counter(11), std::out_of_range);
}

TEST(CServiceData, ClearingCountersKeepsEveryOtherByte) {
    CServiceData page = PatternPage<CServiceData>();
    const std::vector<Byte> before = page.Vector();
    page.ClearCounters();

    std::vector<Byte> expected = before;
    // There are eleven 4-byte counters: offset 4, offsets 28 to 40 in steps of 4, and offsets 68
    // to 88 in steps of 4.
    for (const std::size_t offset : {4, 28, 32, 36, 40, 68, 72, 76, 80, 84, 88}) {
        std::fill_n(expected.begin() + offset, 4, 0);
    }
    EXPECT_EQ(page.Vector(), expected);
    // Spelled out: the correction, the values at 8 and 64, the type bytes and the serial.
    for (const std::size_t offset : {0u, 8u, 60u, 62u, 64u, 108u, 123u}) {
        EXPECT_EQ(page[offset], before[offset]) << "offset " << offset;
    }
}

TEST(CServiceData, SerialNumberTextRules) {
    struct Case {
        std::string stored;
        std::string read;
    };
    // The serial field spans bytes 108 to 123; text keeps at most 15 characters so that byte 123
    // can always hold the ending zero.
    const Case cases[] = {
        {"", ""},
        {"12345678", "12345678"},                     // the factory's 8 characters
        {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},       // 15 fit
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},  // 20 keep the first 15
        {std::string("AB\0CD", 5), "AB"},             // ends at the first zero
    };
    for (const Case& c : cases) {
        CServiceData page = PatternPage<CServiceData>();
        page.SetSerialNumberText(c.stored);
        EXPECT_EQ(page.SerialNumber(), c.read) << c.stored;
        EXPECT_EQ(page[108 + 15], 0) << "the stored field always ends with a zero byte";
        EXPECT_EQ(page[107], 108) << "the byte before the field is untouched";
        EXPECT_EQ(page[124], 125) << "the byte after the field is untouched";
    }
}

TEST(CServiceData, SixteenNonzeroSerialBytesReadAsSixteenCharacters) {
    CServiceData page;
    std::array<Byte, 16> bytes{};
    std::iota(bytes.begin(), bytes.end(), Byte{'A'});
    // Raw bytes skip the 15-character rule, so with no zero among all 16 bytes, SerialNumber reads
    // every one of them.
    page.SetSerialNumber(bytes);
    EXPECT_EQ(page.SerialNumber(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(page.SerialNumberBytes(), bytes);
}

TEST(CServiceData, ASensorCorrectionConvertsToLinesTruncating) {
    struct Case {
        std::int32_t micrometres;
        std::uint32_t resolution;
        std::int64_t lines;
    };
    // The last case needs wide arithmetic: 2147483647 x 1200 x 10 is about 2.6 x 10^13, far past
    // 32 bits, and only then does dividing by 254000 give 101455920.
    const Case cases[] = {
        {254, 300, 3},                  // 254 x 300 x 10 / 254000 = 3
        {1000, 600, 23},                // 23.62 truncated
        {-1000, 600, -23},              // toward zero
        {0x7FFFFFFF, 1200, 101455920},  // no overflow
    };
    for (const Case& c : cases) {
        CServiceData page;
        page.SetSensorPositionCorrection(c.micrometres);
        EXPECT_EQ(page.SensorPositionCorrectionLines(c.resolution), c.lines) << c.micrometres;
    }
}

TEST(CServiceData, AShortPageIsRefusedInsteadOfReadPastItsEnd) {
    CServiceData page = PatternPage<CServiceData>();
    // Cutting the page to 90 bytes removes the serial field and most of the counter at 88, so both
    // calls must check the size before touching any byte.
    page.SetSize(90);
    const std::vector<Byte> before = page.Vector();
    EXPECT_THROW(page.SerialNumber(), std::out_of_range);
    EXPECT_THROW(page.ClearCounters(), std::out_of_range);
    EXPECT_EQ(page.Vector(), before) << "a refused clear changes nothing";
}

TEST(CServiceUserData, FieldsSitBigEndianAtTheirOffsets) {
    CServiceUserData page = PatternPage<CServiceUserData>();
    const std::vector<Byte> before = page.Vector();
    // The factory constants are pinned through their bytes: sleep time 12, a 100 percent scale
    // rate of 32768 (8000h) in a 2-byte field, and a power-off time of 14 400 000.
    page.SetSleepTime(CServiceUserData::kFactorySleepTime);
    page.SetMaximumDocumentLength(0x11223344);
    page.SetUserScaleRate(CServiceUserData::kScaleRateHundredPercent);
    page.SetAutoPowerOffTime(CServiceUserData::kFactoryAutoPowerOffTime);

    std::vector<Byte> expected = before;
    const std::vector<std::pair<std::size_t, std::vector<Byte>>> fields = {
        {12, {0, 0, 0, 12}},
        {16, {0x11, 0x22, 0x33, 0x44}},
        {44, {0x80, 0x00}},
        {56, {0x00, 0xDB, 0xBA, 0x00}},  // 14 400 000
    };
    for (const auto& [offset, bytes] : fields) {
        std::copy(bytes.begin(), bytes.end(), expected.begin() + offset);
    }
    EXPECT_EQ(page.Vector(), expected);
    EXPECT_EQ(page.SleepTime(), 12u);
    EXPECT_EQ(page.MaximumDocumentLength(), 0x11223344u);
    EXPECT_EQ(page.UserScaleRate(), 32768u);
    EXPECT_EQ(page.AutoPowerOffTime(), 14400000u);
}

std::vector<Byte> Record(std::uint16_t year, Byte month, Byte day, Byte hour, Byte minute,
                         Byte second, std::string_view code) {
    // Builds one 12-byte record: year big-endian in bytes 0 and 1, month to second in bytes 2 to
    // 6, EEh in byte 7, and the four code characters in bytes 8 to 11.
    return {static_cast<Byte>(year >> 8),
            static_cast<Byte>(year),
            month,
            day,
            hour,
            minute,
            second,
            0xEE,
            static_cast<Byte>(code[0]),
            static_cast<Byte>(code[1]),
            static_cast<Byte>(code[2]),
            static_cast<Byte>(code[3])};
}

TEST(CErrorLogRecord, TimeAndCodeTexts) {
    const CErrorLogRecord timed(Record(2016, 7, 5, 9, 3, 41, "E020"));
    // Month, day, hour, minute and second are zero-padded to two digits.
    EXPECT_EQ(timed.TimeText(), "2016/07/05 09:03:41");
    EXPECT_EQ(timed.CodeText(), "E020");
    // A zero year marks the record untimed, whatever the other time bytes hold.
    const CErrorLogRecord untimed(Record(0, 7, 5, 9, 3, 41, "J001"));
    EXPECT_FALSE(untimed.HasTime());
    EXPECT_EQ(untimed.TimeText(), "No Time");
    EXPECT_EQ(untimed.CodeText(), "J001");
}

TEST(CErrorLogRecord, ParsingTakesWholeRecordsUpToTheCount) {
    std::vector<Byte> bytes;
    for (const char* code : {"A001", "A002", "A003"}) {
        const auto record = Record(2020, 1, 2, 3, 4, 5, code);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    // The 37th byte starts a fourth record that is incomplete, so ParseAll must ignore it.
    bytes.push_back(0x07);  // a partial fourth record

    const auto all = CErrorLogRecord::ParseAll(bytes, 64);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].CodeText(), "A003");
    // The count limits the result even when more whole records are present, and an empty buffer
    // gives no records.
    EXPECT_EQ(CErrorLogRecord::ParseAll(bytes, 2).size(), 2u);
    EXPECT_TRUE(CErrorLogRecord::ParseAll({}, 64).empty());
    // One record needs all 12 bytes; 11 are refused with std::invalid_argument.
    EXPECT_THROW(CErrorLogRecord(std::span<const Byte>(bytes.data(), 11)), std::invalid_argument);
}

}  // namespace
