/*
 * Checks the scanner object's service-data operations: each setter reads the 128-byte service page
 * or the user page, changes one field and writes the page back. WrittenAfter scripts that read and
 * that write, runs one operation and answers the page sent. A test can then compare that page byte
 * by byte with the patterned page that was read. Reads answer single fields from a scripted page,
 * and a failed read or write throws CCmdError.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ScannerFixture.h"
#include "commands/CServiceData.h"
#include "commands/CServiceUserData.h"

namespace {

using namespace scanner_test;

// A service data page with every byte set to its offset + 1, so that any change shows.
CServiceData PatternedServicePage() {
    CServiceData page;
    for (std::size_t i = 0; i < page.Size(); ++i) {
        page[i] = static_cast<Byte>(i + 1);
    }
    return page;
}

class ServiceDataTest : public ScannerFixture {
protected:
    void SetUp() override { Connect(); }

    // Runs a set operation against a page read back as `before` and answers the page sent.
    Bytes WrittenAfter(const CPageData& before, bool userPage,
                       const std::function<void(CScanner&)>& operation) {
        // Clears the log so that the page sent sits at index 1, right after the read.
        sti->ClearLog();
        if (userPage) {
            sti->Expect(commands::ReadServiceUserData()).Reply(before.Vector());
            sti->Expect(commands::WriteServiceUserData()).Succeed();
        } else {
            sti->Expect(commands::ReadServiceData()).Reply(before.Vector());
            sti->Expect(commands::WriteServiceData()).Succeed();
        }
        operation(*scanner);
        EXPECT_TRUE(sti->ScriptDone());
        const auto log = sti->Log();
        // Answers an empty page when the log does not hold exactly the read and the write, so the
        // comparison fails instead of indexing past the end.
        return log.size() == 2 ? log[1].dataOut : Bytes();
    }
};

TEST_F(ServiceDataTest, EverySetChangesOnlyItsField) {
    struct Case {
        const char* name;
        bool userPage;
        std::function<void(CScanner&)> operation;
        std::size_t offset;
        Bytes field;
    };
    // Fields are written most significant byte first: 14400000 is 0x00DBBA00, and 32768 fills a
    // two-byte field as 0x80 0x00.
    const Case cases[] = {
        {"total count", false, [](CScanner& s) { s.SetTotalCount(0x01020304); }, 4, {1, 2, 3, 4}},
        {"second counter",
         false,
         [](CScanner& s) { s.SetSecondCounter(0xFFFFFFFE); },
         28,
         {0xFF, 0xFF, 0xFF, 0xFE}},
        {"sleep time", true, [](CScanner& s) { s.SetSleepTime(12); }, 12, {0, 0, 0, 12}},
        {"user scale rate", true, [](CScanner& s) { s.SetUserScaleRate(32768); }, 44, {0x80, 0x00}},
        {"auto power-off",
         true,
         [](CScanner& s) { s.SetAutoPowerOffTime(14400000); },
         56,
         {0x00, 0xDB, 0xBA, 0x00}},
    };
    const CServiceData before = PatternedServicePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes expected = before.Vector();
        // Every byte outside the field must stay as it was read.
        std::copy(c.field.begin(), c.field.end(), expected.begin() + c.offset);
        EXPECT_EQ(WrittenAfter(before, c.userPage, c.operation), expected);
    }
}

TEST_F(ServiceDataTest, ClearCountersZeroesTheElevenCountersOnly) {
    const CServiceData before = PatternedServicePage();
    const Bytes written = WrittenAfter(before, false, [](CScanner& s) { s.ClearCounters(); });
    ASSERT_EQ(written.size(), 128u);
    std::vector<bool> counter(128, false);
    // These are the offsets of the eleven four-byte counters; every other byte must keep its
    // patterned value.
    for (std::size_t offset : {4, 28, 32, 36, 40, 68, 72, 76, 80, 84, 88}) {
        for (std::size_t i = 0; i < 4; ++i) {
            counter[offset + i] = true;
        }
    }
    for (std::size_t i = 0; i < 128; ++i) {
        EXPECT_EQ(written[i], counter[i] ? 0 : before[i]) << "byte " << i;
    }
}

TEST_F(ServiceDataTest, SerialNumberRules) {
    const CServiceData before = PatternedServicePage();
    const Bytes written = WrittenAfter(
        before, false, [](CScanner& s) { s.SetSerialNumberText("ABCDEFGHIJKLMNOPQRST"); });
    ASSERT_EQ(written.size(), 128u);
    // The serial number field spans offsets 108 to 123; longer text is cut to 15 characters and
    // ended with a zero byte, and the bytes on either side stay as read.
    const std::string stored(written.begin() + 108, written.begin() + 124);
    EXPECT_EQ(stored, std::string("ABCDEFGHIJKLMNO") + '\0');
    EXPECT_EQ(written[107], before[107]);
    EXPECT_EQ(written[124], before[124]);

    std::array<Byte, 16> eight{};
    std::copy_n("K1234567", 8, eight.begin());
    const Bytes factory =
        WrittenAfter(before, false, [&](CScanner& s) { s.SetSerialNumber(eight); });
    EXPECT_EQ(Bytes(factory.begin() + 108, factory.begin() + 124),
              Bytes(eight.begin(), eight.end()));

    CServiceData full = before;  // 16 nonzero bytes: no terminator inside the field
    sti->Expect(commands::ReadServiceData()).Reply(full.Vector());
    // With no zero byte inside the field, all 16 bytes are returned.
    EXPECT_EQ(scanner->ReadSerialNumber().size(), 16u);
    full[112] = 0;
    sti->Expect(commands::ReadServiceData()).Reply(full.Vector());
    // A zero at offset 112 ends the text after offsets 108 to 111, which the pattern filled with
    // 109 to 112, giving "mnop".
    EXPECT_EQ(scanner->ReadSerialNumber(), "mnop");
}

TEST_F(ServiceDataTest, ReadsAnswerTheirFields) {
    CServiceData page;
    // 0x80000001 and -250 check that the unsigned count and the signed correction keep their
    // values through the page.
    page.SetTotalCount(0x80000001);
    page.SetSensorPositionCorrection(-250);
    page.SetSensorType(2);
    page.SetSecondTypeByte(9);
    page.SetSecondCounter(77);
    sti->Always(commands::ReadServiceData()).Reply(page.Vector());
    EXPECT_EQ(scanner->ReadTotalCount(), 0x80000001u);
    EXPECT_EQ(scanner->ReadSecondCounter(), 77u);
    EXPECT_EQ(scanner->ReadSensorPositionCorrection(), -250);
    Byte type = 0, second = 0;
    scanner->ReadSensorTypeBytes(type, second);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(second, 9);
}

TEST_F(ServiceDataTest, AFailedReadWritesNothing) {
    sti->ClearLog();
    // Sense key 3 on the read makes the setter throw before any write, so only the two reads are
    // logged.
    sti->Expect(commands::ReadServiceData()).Sense(3, 0x80, 0x01);
    EXPECT_THROW(scanner->SetTotalCount(5), CCmdError);
    sti->Expect(commands::ReadServiceUserData()).Sense(3, 0x80, 0x01);
    EXPECT_THROW(scanner->SetSleepTime(5), CCmdError);
    EXPECT_EQ(sti->Blocks().size(), 2u);

    sti->Expect(commands::ReadServiceData()).Succeed();
    sti->Expect(commands::WriteServiceData()).Sense(5, 0x26, 0x00);
    // A failed write also throws, even after a read that succeeded.
    EXPECT_THROW(scanner->ClearCounters(), CCmdError);
    EXPECT_TRUE(sti->ScriptDone());
}

}  // namespace
