/*
 * Tests flash access through the scripted still-image transport: the command blocks for erase,
 * write and read, and how the scanner object splits a record into pieces of at most 1024 bytes
 * that also end at block boundaries. Each fixture test connects first, so the transport log holds
 * only flash traffic. The tests then compare the logged command blocks and data with the expected
 * pieces, and drain the progress queue to check the text posted for each piece. A failure comes
 * back as sense data and ends the transfer at the failing piece.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ScannerFixture.h"
#include "commands/FlashCommands.h"
#include "scan/CMessageString.h"

namespace {

using namespace scanner_test;

class FlashTest : public ScannerFixture {
protected:
    void SetUp() override { Connect(); }

    // Empties the progress queue oldest first, and fails the test if any entry is not a string
    // message carrying item 56.
    std::vector<std::string> ProgressTexts() {
        std::vector<std::string> texts;
        while (std::unique_ptr<CMessage> message = scanner->ProgressQueue().Get(false)) {
            auto* text = dynamic_cast<CMessageString*>(message.get());
            EXPECT_NE(text, nullptr);
            if (text != nullptr) {
                EXPECT_EQ(text->Item(), 56);
                texts.push_back(text->Text());
            }
        }
        return texts;
    }
};

CAddressData Patterned(std::uint32_t address, std::size_t length) {
    std::vector<Byte> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Byte i holds i*7+1 cut to a byte (1, 8, 15, ...), so a piece sent from the wrong offset
        // shows up as different data.
        bytes[i] = static_cast<Byte>(i * 7 + 1);
    }
    return CAddressData(address, bytes.data(), bytes.size());
}

TEST(FlashCommands, BlocksCarryAddressAndLength) {
    // Byte 0 is the opcode and bytes 2 to 5 hold the address, most significant first; an erase
    // carries no length.
    EXPECT_EQ(commands::EraseFlashBlock(0x100F8000).Vector(),
              (Bytes{0x2C, 0, 0x10, 0x0F, 0x80, 0x00, 0, 0, 0, 0}));
    // The length sits in bytes 6 to 8, most significant first: 1024 is 0x000400, and 452 below is
    // 0x0001C4.
    EXPECT_EQ(commands::WriteFlash(0x10000400, 1024).Vector(),
              (Bytes{0x2D, 0, 0x10, 0x00, 0x04, 0x00, 0, 0x04, 0x00, 0}));
    EXPECT_EQ(commands::ReadFlash(0x4000, 452).Vector(),
              (Bytes{0x2E, 0, 0, 0, 0x40, 0x00, 0, 0x01, 0xC4, 0}));
    EXPECT_EQ(commands::WriteFlash(0, 1).Direction(), DataDirection::Out);
    EXPECT_EQ(commands::ReadFlash(0, 1).Direction(), DataDirection::In);
    // 1024 bytes is the most that one write command takes; one byte more throws.
    EXPECT_THROW(commands::WriteFlash(0, 1025), std::out_of_range);
}

TEST_F(FlashTest, WriteIsSentInPiecesOfAtMost1024WithProgress) {
    // 2500 bytes split as 1024 + 1024 + 452, starting at the record's address plus 0, 0x400 and
    // 0x800.
    const CAddressData record = Patterned(0x10010000, 2500);
    scanner->WriteFlash(record);

    const auto log = sti->Log();
    ASSERT_EQ(log.size(), 3u);
    const std::uint32_t starts[] = {0x10010000, 0x10010400, 0x10010800};
    const std::size_t lengths[] = {1024, 1024, 452};
    std::size_t done = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log[i].cdb, commands::WriteFlash(starts[i], lengths[i]).Vector());
        EXPECT_EQ(log[i].dataOut, Bytes(record.Data() + done, record.Data() + done + lengths[i]));
        done += lengths[i];
    }
    // There is one progress text per piece, carrying the bytes done before that piece, so the last
    // one shows 2048 and never 2500; write texts print the address in upper case.
    EXPECT_EQ(ProgressTexts(),
              (std::vector<std::string>{"Write Flash :addres 0x10010000 , write 0/2500[byte]",
                                        "Write Flash :addres 0x10010400 , write 1024/2500[byte]",
                                        "Write Flash :addres 0x10010800 , write 2048/2500[byte]"}));
}

TEST_F(FlashTest, ReadFillsTheRecordPieceByPiece) {
    // A record with no data but a length of 1500 is filled by the reads: 1024 bytes first, then
    // the remaining 476 at address + 0x400.
    CAddressData record(0x100FA000, nullptr, 1500);
    const CAddressData source = Patterned(0x100FA000, 1500);
    sti->Expect(commands::ReadFlash(0x100FA000, 1024))
        .Reply(Bytes(source.Data(), source.Data() + 1024));
    sti->Expect(commands::ReadFlash(0x100FA400, 476))
        .Reply(Bytes(source.Data() + 1024, source.Data() + 1500));
    std::vector<std::string> logged;
    scanner->SetLogWriter([&](const std::string& line) { logged.push_back(line); });
    scanner->ReadFlash(record);
    EXPECT_TRUE(sti->ScriptDone());
    EXPECT_EQ(record.Buffer().Vector(), source.Buffer().Vector());
    // Read texts print the address in lower case; the log writer gets the same texts, each ending
    // in a newline.
    EXPECT_EQ(ProgressTexts(),
              (std::vector<std::string>{"Read Flash :addres 0x100fa000 , read 0/1500[byte]",
                                        "Read Flash :addres 0x100fa400 , read 1024/1500[byte]"}));
    EXPECT_EQ(logged,
              (std::vector<std::string>{"Read Flash :addres 0x100fa000 , read 0/1500[byte]\n",
                                        "Read Flash :addres 0x100fa400 , read 1024/1500[byte]\n"}));
}

TEST_F(FlashTest, EraseAndWriteAndChunksWithoutProgress) {
    const CAddressData record = Patterned(0x100F8000, 1025);
    scanner->EraseAndWriteFlash(record);
    // Only the block at the record's address is erased, and the 1025 bytes go out as 1024 + 1; the
    // two progress texts belong to the two writes.
    EXPECT_EQ(sti->Blocks(), (std::vector<Bytes>{commands::EraseFlashBlock(0x100F8000).Vector(),
                                                 commands::WriteFlash(0x100F8000, 1024).Vector(),
                                                 commands::WriteFlash(0x100F8400, 1).Vector()}));
    EXPECT_EQ(ProgressTexts().size(), 2u);

    sti->ClearLog();
    // Chunks the same buffer to another address but posts no progress.
    scanner->WriteChunks(0x4000, record.Buffer());
    EXPECT_EQ(sti->Blocks(), (std::vector<Bytes>{commands::WriteFlash(0x4000, 1024).Vector(),
                                                 commands::WriteFlash(0x4400, 1).Vector()}));
    EXPECT_TRUE(ProgressTexts().empty());
}

TEST_F(FlashTest, ZeroLengthSendsNothingAndAFailureStopsAtThatPiece) {
    // A zero-length record sends no command in either direction.
    scanner->WriteFlash(CAddressData(0x10000000, nullptr, 0));
    CAddressData empty(0x10000000, nullptr, 0);
    scanner->ReadFlash(empty);
    EXPECT_TRUE(sti->Log().empty());

    sti->Expect(commands::WriteFlash(0x10000000, 1024)).Succeed();
    // The second piece gets sense key 4 (hardware error), after which the object asks for the
    // diagnostic results; their code supplies the text of the thrown error.
    sti->Expect(commands::WriteFlash(0x10000400, 1024)).Sense(4, 0x80, 0x04);
    sti->Expect(commands::ReceiveDiagnosticResults()).Reply(DiagnosticResult(0x0E86));
    try {
        scanner->WriteFlash(Patterned(0x10000000, 3000));
        ADD_FAILURE() << "no error";
    } catch (const CCmdError& error) {
        EXPECT_EQ(error.Text(), "Scanner hardware problem. - EEPROM Error");
    }
    // The log holds two writes and the diagnostic query, so the third piece is never sent; only
    // one progress text is left in the queue.
    EXPECT_EQ(sti->Log().size(), 3u);
    EXPECT_EQ(ProgressTexts().size(), 1u);
}

// The scanner refuses a piece that spans two blocks, so pieces end at block boundaries as
// well as after 1024 bytes.
TEST_F(FlashTest, PiecesEndAtBlockBoundaries) {
    struct Case {
        std::uint32_t address;
        std::size_t length;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;
    };
    // The first case splits at 0x10010000 after 0x100 bytes, and the second splits at 0x100F8000
    // although its first piece is far below 1024; the last case splits only after each 1024 bytes.
    const Case cases[] = {
        {0x1000FF00, 0x200, {{0x1000FF00, 0x100}, {0x10010000, 0x100}}},
        {0x100F7F00, 0x500, {{0x100F7F00, 0x100}, {0x100F8000, 0x400}}},
        {0x0000BFFF, 2, {{0x0000BFFF, 1}, {0x0000C000, 1}}},  // past block 0: the map ends
        {0x10000000, 0x800, {{0x10000000, 0x400}, {0x10000400, 0x400}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        sti->ClearLog();
        CAddressData read(c.address, nullptr, c.length);
        scanner->ReadFlash(read);
        // The read and the write of the same record must split the same way, so the expected
        // blocks are the read pieces followed by the write pieces.
        scanner->WriteFlash(Patterned(c.address, c.length));
        std::vector<Bytes> expected;
        for (const auto& [address, length] : c.pieces) {
            expected.push_back(commands::ReadFlash(address, length).Vector());
        }
        for (const auto& [address, length] : c.pieces) {
            expected.push_back(commands::WriteFlash(address, length).Vector());
        }
        EXPECT_EQ(sti->Blocks(), expected);
        // Drains the progress texts so the next case starts with an empty queue.
        ProgressTexts();
    }
}

}  // namespace
