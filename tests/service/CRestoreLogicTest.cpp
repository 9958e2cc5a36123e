/*
 * Tests the restore window's logic, which saves a range of scanner memory to a file by reading it
 * with 0x3B commands. Range turns two hex texts into a start and end in either order and yields
 * nothing for text it cannot parse. Save returns nothing on success or a problem text, and in
 * every case stores the range, and on success also the folder, in the profile. A failed read
 * leaves no file behind.
 */
#include "service/CRestoreLogic.h"

#include <fstream>
#include <iterator>

#include "service/ServiceLogicFixture.h"

namespace {

std::vector<char> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ServiceLogicTest, RestoreSavesInPiecesAndRemembersTheRange) {
    Start();
    // This fills 320 bytes, exactly what the 256-byte read plus the 64-byte read cover.
    for (std::uint32_t i = 0; i < 320; i += 4) {
        Scanner().WriteMemoryLong(0x20001000 + i, 0x01020304 + i);
    }
    CRestoreLogic restore(Scanner(), profile);
    restore.Open();
    // Either order: the smaller address is the start.
    const auto range = CRestoreLogic::Range("2000112C", "0x20001000");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->Length(), 300u);
    const auto file = folder_.Path() / range->FileName();
    EXPECT_EQ(file.filename(), "20001000_2000112C.dat");
    Sent();

    // A falsy result means that no problem was reported.
    EXPECT_FALSE(restore.Save(*range, file));

    // 300 bytes: 256 at the start, then the rest rounded up to 64 at start + 256.
    std::vector<std::pair<std::uint32_t, std::size_t>> reads;
    for (const auto& entry : Sent()) {
        // The address is taken big-endian from CDB bytes 2 to 5, and the length from the logged
        // transfer.
        reads.emplace_back(
            (entry.cdb[2] << 24) | (entry.cdb[3] << 16) | (entry.cdb[4] << 8) | entry.cdb[5],
            entry.length);
    }
    const std::vector<std::pair<std::uint32_t, std::size_t>> expected = {{0x20001000, 256},
                                                                         {0x20001100, 64}};
    EXPECT_EQ(reads, expected);
    const auto bytes = FileBytes(file);
    ASSERT_EQ(bytes.size(), 300u);
    // Byte 3 of the word 0x01020304 is 0x04, so each long word is stored most significant byte
    // first.
    EXPECT_EQ(static_cast<Byte>(bytes[3]), 0x04);
    EXPECT_EQ(static_cast<Byte>(bytes[299]), 0x2C);  // low byte of 0x01020304 + 296
    EXPECT_EQ(profile.GetString("Restore", "StartAddress", ""), "20001000");
    EXPECT_EQ(profile.GetString("Restore", "EndAddress", ""), "2000112C");
    // "InitalDir" is the key as the code spells it, and the folder is stored with a trailing
    // slash.
    EXPECT_EQ(profile.GetString("Restore", "InitalDir", ""), folder_.Path().string() + "/");
    EXPECT_EQ(restore.ProposedPath(*range), folder_.Path() / "20001000_2000112C.dat");
}

TEST_F(ServiceLogicTest, RestoreEmptyRangeWritesNoFileButRemembers) {
    Start();
    CRestoreLogic restore(Scanner(), profile);
    restore.Open();
    // "1000" and "1000h" name the same address, so the range is empty. The start address is stored
    // padded to eight digits.
    const auto range = CRestoreLogic::Range("1000", "1000h");
    const auto file = folder_.Path() / "empty.dat";
    EXPECT_FALSE(restore.Save(*range, file));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(profile.GetString("Restore", "StartAddress", ""), "00001000");
    EXPECT_FALSE(CRestoreLogic::Range("", "1000"));
    EXPECT_FALSE(CRestoreLogic::Range("1000", "xyz"));
}

TEST_F(ServiceLogicTest, RestoreCommandErrorLeavesNoPartialFile) {
    Start(R"({"faults": [{"kind": "sense", "command": "3B", "use": 2, "sense": [5, "24", 0]}]})");
    CRestoreLogic restore(Scanner(), profile);
    restore.Open();
    const auto file = folder_.Path() / "cut.dat";
    // 0x400 bytes take several 256-byte reads, so the injected fault strikes partway through the
    // dump.
    const auto problem = restore.Save(*CRestoreLogic::Range("20000000", "20000400"), file);
    ASSERT_TRUE(problem);
    EXPECT_FALSE(std::filesystem::exists(file)) << "a dump cut short is not left behind";
    // The range is remembered even though the save failed.
    EXPECT_EQ(profile.GetString("Restore", "EndAddress", ""), "20000400");
}

}  // namespace
