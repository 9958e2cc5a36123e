/*
 * Tests the memory dump window's logic: FormatListing turns bytes into hex text, and a
 * CMemoryDumpLogic object reads scanner memory with one 0x3B command for each Load. Open takes the
 * dump size from the profile, and Close writes back the start address. An address that cannot be
 * parsed empties the listing without sending anything, while a failed command keeps the last
 * listing.
 */
#include "service/CMemoryDumpLogic.h"

#include <numeric>

#include "service/ServiceLogicFixture.h"

namespace {

// Twenty bytes from 0x0A give one full line of sixteen, with a dash in place of the eighth
// separator and CRLF at the end, followed by four bytes that are each followed by a space. Eight
// bytes still end in the dash, and no bytes give an empty text.
TEST(MemoryDumpListing, SixteenBytesALineWithADashBetweenTheHalves) {
    std::vector<Byte> bytes(20);
    std::iota(bytes.begin(), bytes.end(), Byte{0x0A});
    EXPECT_EQ(CMemoryDumpLogic::FormatListing(bytes),
              "0A 0B 0C 0D 0E 0F 10 11-12 13 14 15 16 17 18 19\r\n"
              "1A 1B 1C 1D ");
    EXPECT_EQ(CMemoryDumpLogic::FormatListing(std::vector<Byte>(8, 0xFF)),
              "FF FF FF FF FF FF FF FF-");
    EXPECT_EQ(CMemoryDumpLogic::FormatListing({}), "");
}

TEST_F(ServiceLogicTest, MemoryDumpReadsOnceAndRemembersTheAddress) {
    Start();
    Scanner().WriteMemoryLong(0x20000010, 0x12345678);
    profile.SetInt("DumpDialog", "Dump Memory Size", 32);
    CMemoryDumpLogic dump(Scanner(), profile);
    dump.Open();
    EXPECT_EQ(dump.DumpSize(), 32);
    Sent();
    // The three spellings of the dump window's hex rule name the same address.
    for (const char* text : {"0x20000010", "20000010h", "20000010"}) {
        const std::string listing = dump.Load(text);
        EXPECT_EQ(listing.substr(0, 12), "12 34 56 78 ") << text;
        // Each full line is 32 hex digits, 15 separators and CRLF, 49 characters in all, so 32
        // bytes make 98.
        EXPECT_EQ(listing.size(), 2 * 49u) << text;
    }
    EXPECT_EQ(Count(Sent(), 0x3B), 3) << "one read per load";
    const int writes = profile.WriteCount();
    dump.Close();
    EXPECT_EQ(profile.WriteCount(), writes + 1) << "only the address changed";
    EXPECT_EQ(profile.GetString("DumpDialog", "Start Address", ""), "20000010");
}

TEST_F(ServiceLogicTest, MemoryDumpInvalidAddressEmptiesAndErrorKeepsTheListing) {
    // The fault makes a later 0x3B command fail with sense key 5 and code 24, while the first load
    // still succeeds.
    Start(R"({"faults": [{"kind": "sense", "command": "3B", "use": 2, "sense": [5, "24", 0]}]})");
    CMemoryDumpLogic dump(Scanner(), profile);
    dump.Open();
    const std::string first = dump.Load("20000000");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(dump.Load("20000100"), first) << "a command error keeps the previous listing";
    // The failed load does not take over the new address; the last good one stays.
    EXPECT_EQ(dump.StartAddress(), "20000000");
    Sent();
    EXPECT_EQ(dump.Load(""), "");
    EXPECT_EQ(dump.Load("0x"), "");
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
