/*
 * Exercises the firmware file path from text to flash images: CSRecordReader turns S-record text
 * into records, and CFirmwareImageBuilder cuts those records into whole blocks of a CFlashMap.
 * CCorvidFlash is the map in most tests, and OneSmallBlock is a one-block map. S3 writes data
 * lines whose checksum can be set off by a chosen amount, and Build chains the read and the cut.
 * Bad content raises CFirmwareFileError naming the file and line, and a file that cannot be opened
 * raises CFirmwareOpenError. The second part checks that the CSRecordFile array and the
 * CAddressDataList list cut every text alike, and checks both against a byte-by-byte reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FirmwareRig.h"
#include "Scanner/CCorvidFlash.h"
#include "firmware/CFirmwareFileError.h"
#include "firmware/CFirmwareImageBuilder.h"
#include "firmware/CFirmwareOpenError.h"
#include "firmware/CSRecordReader.h"
#include "support/HostileInputs.h"
#include "support/TestPaths.h"

namespace {

using firmware_test::Bytes;

// One S3 line for bytes at a 32-bit address, with its checksum.
std::string S3(std::uint32_t address, const Bytes& data, int checksumError = 0) {
    // The count byte is the data size plus 5, for the four address bytes and the checksum; three
    // data bytes give a count of 08.
    std::string line = "S3";
    char hex[3];
    unsigned sum = 0;
    // Each byte is masked, written as two upper-case hex digits and added to the sum, so the count
    // and the address are in the checksum as well as the data.
    auto put = [&](unsigned byte) {
        std::snprintf(hex, sizeof hex, "%02X", byte & 0xFF);
        line += hex;
        sum += byte & 0xFF;
    };
    put(static_cast<unsigned>(data.size() + 5));
    // The address goes out most significant byte first: 0x100F8010 gives 10 0F 80 10.
    for (int shift = 24; shift >= 0; shift -= 8) put(address >> shift);
    for (Byte b : data) put(b);
    // The checksum is the one's complement of the sum's low byte. Adding checksumError before
    // masking moves it by exactly that much, and -1 wraps as unsigned to one less after the mask.
    put((~sum + static_cast<unsigned>(checksumError)) & 0xFF);
    return line + "\n";
}

// The end record is appended to texts so that a case fails only for what it sets out to test.
const std::string kEnd = "S70510000000EA\n";

// Checksums and digits are judged when Build converts the records, not during ReadText: later
// tests read outside any throw check and expect the throw from Build.
CFirmwareImageBuilder::Result Build(const std::string& text) {
    CAddressDataList records;
    CSRecordReader::ReadText(text, "test.mot", records);
    return CFirmwareImageBuilder::Build(records, CCorvidFlash(), "test.mot");
}

TEST(SRecordReader, LinesBecomeRecordsInFileOrderAndOnlyDataRecordsCarryData) {
    const std::string text = "S00600004844521B\r\n" + S3(0x100F8010, {1, 2, 3}) +
                             "S1130000000102030405060708090A0B0C0D0E0F74\n" + "junk\n\n" + kEnd;
    CAddressDataList records;
    // ReadText answers the data bytes of the data lines only: 3 from the S3 line and 16 from the
    // S1 line.
    EXPECT_EQ(CSRecordReader::ReadText(text, "test.mot", records), 3u + 16u);
    // Each line becomes a record, including the junk line and the blank one, so the S7 record is
    // at index 5.
    ASSERT_EQ(records.Size(), 6u);
    EXPECT_EQ(records[0].HexLength(), 0u);  // S0 header: an empty record
    EXPECT_EQ(records[1].Address(), 0x100F8010u);
    EXPECT_EQ(records[1].HexText(), "010203");
    // Reading keeps the hex text unconverted; conversion happens in the builder.
    EXPECT_FALSE(records[1].Converted());
    EXPECT_EQ(records[2].Address(), 0u);
    EXPECT_EQ(records[2].HexLength(), 32u);
    EXPECT_EQ(records[5].HexLength(), 0u);  // S7 end: an empty record
}

TEST(SRecordReader, ConversionFollowsTheChecksumRule) {
    struct Case {
        const char* name;
        std::string line;
        bool good;
    };
    const std::vector<Case> cases = {
        {"upper case", S3(0x10000000, {0xAB, 0xCD}), true},
        {"lower case", "S3071000000061abdc\n", true},
        {"checksum off by one", S3(0x10000000, {0xAB, 0xCD}, 1), false},
        {"checksum off by minus one", S3(0x10000000, {0xAB, 0xCD}, -1), false},
        {"bad digit in the data", "S3071000000061AG1D\n", false},
        {"odd data length", "S307100000006111D\n", false},
    };
    for (const Case& c : cases) {
        if (c.good) {
            EXPECT_NO_THROW(Build(c.line + kEnd)) << c.name;
        } else {
            EXPECT_THROW(Build(c.line + kEnd), CFirmwareFileError) << c.name;
        }
    }
    // The S1 line of 16 bytes at address 0 converts but lies outside every block.
    const auto ignored = Build("S1130000000102030405060708090A0B0C0D0E0F74\n" + kEnd);
    // A record outside every block of the map is dropped without error, leaving no image and a
    // total size of zero.
    EXPECT_TRUE(ignored.images.Empty());
    EXPECT_EQ(ignored.totalSize, 0u);
}

TEST(SRecordReader, BadFilesAreRefusedNamingFileAndLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::string good = S3(0x10000000, {1, 2, 3, 4});
    // Each message names the line of the fault. A missing end record is reported at the last line,
    // and a count mismatch at the S5 line.
    const std::vector<Case> cases = {
        {"checksum", good + good + S3(0x10000010, {9}, 1) + kEnd,
         "test.mot, line 3: checksum mismatch"},
        {"bad digit in the address", "S3071000Z00061AB1D\n" + kEnd,
         "test.mot, line 1: a character that is not a hexadecimal digit"},
        {"too short for its address", "S3071000\n" + kEnd,
         "test.mot, line 1: the record is too short for its address"},
        {"no end record", good + good,
         "test.mot, line 2: the file has no end record (S7, S8 or S9); it may be cut short"},
        {"count too low", good + good + "S5030001FB\n" + kEnd,
         "test.mot, line 3: the record count 1 disagrees with the 2 data records of the file"},
        {"count too high", good + "S5030002FA\n" + kEnd,
         "test.mot, line 2: the record count 2 disagrees with the 1 data records of the file"},
    };
    for (const Case& c : cases) {
        try {
            Build(c.text);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const CFirmwareFileError& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.name;
        }
    }
    // A count that matches the two data records is accepted.
    EXPECT_NO_THROW(Build(good + good + "S5030002FA\n" + kEnd));
}

// A map of one 16-byte block, so that a block fills up before the walk reaches every record.
class OneSmallBlock : public CFlashMap {
public:
    // Any index but 0 throws, so a walk that asks for a block past the one it got would fail here.
    std::uint32_t BlockStart(int index) const override {
        if (index != 0) throw std::out_of_range("no such block");
        return 0x1000;
    }
    // A size of 0 for index 1 ends the walk over blocks, as the loop in Naive shows.
    std::uint32_t BlockSize(int index) const override { return index == 0 ? 16 : 0; }
    std::uint32_t ProtectedRegionStart() const override { return 0; }
    std::uint32_t ProtectedRegionSize() const override { return 0; }
};

// The first record fills the only block. The second has a bad checksum and lies outside the map,
// yet the builder must still convert it and throw.
TEST(SRecordReader, ABadRecordBehindAFullBlockIsStillFound) {
    CAddressDataList records;
    CSRecordReader::ReadText(S3(0x1000, Bytes(16, 0x11)) + S3(0x2000, {1}, 1) + kEnd, "t.mot",
                             records);
    EXPECT_THROW(CFirmwareImageBuilder::Build(records, OneSmallBlock(), "t.mot"),
                 CFirmwareFileError);
}

TEST(SRecordReader, AFileThatCannotBeOpenedCarriesTheSystemCode) {
    CAddressDataList records;
    try {
        CSRecordReader::ReadFile("/nonexistent/firm.mot", records);
        ADD_FAILURE() << "opened";
    } catch (const CFirmwareOpenError& error) {
        // ENOENT is the errno code for a missing path; the records must stay empty after the
        // failure.
        EXPECT_EQ(error.SystemCode(), ENOENT);
    }
    EXPECT_TRUE(records.Empty());
}

// A folder, a FIFO without a writer, /dev/zero or a file far larger than any firmware is
// refused at once, naming the file and what it is, without being read.
TEST(SRecordReader, WhatIsNoBoundedRegularFileIsRefusedUnread) {
    TestPaths::ScopedTempDir folder;
    // Peak memory before and after shows the inputs were not read into memory: growth must stay
    // under 50 MB.
    const long before = HostileInputs::PeakMemoryMb();
    for (const auto& input : HostileInputs::Make(folder.Path())) {
        CAddressDataList records;
        try {
            CSRecordReader::ReadFile(input.path, records);
            ADD_FAILURE() << input.name << " was read";
        } catch (const CFirmwareOpenError& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find(input.path.string()), std::string::npos) << what;
            EXPECT_NE(what.find(input.why), std::string::npos) << what;
        }
        EXPECT_TRUE(records.Empty()) << input.name;
    }
    EXPECT_LT(HostileInputs::PeakMemoryMb() - before, 50);
}

TEST(FirmwareImageBuilder, BlocksAreWholeFilledWithFFhAndTakeRecordsInFileOrder) {
    // 64 bytes at 1000FFE0h: 32 into block 1, 32 into block 2. Then a later record
    // overwrites the first 2 bytes of block 2's part.
    Bytes split(64);
    for (std::size_t i = 0; i < split.size(); ++i) split[i] = Byte(i);
    const auto result = Build(S3(0x1000FFE0, split) + S3(0x10010000, {0xAA, 0xBB}) + kEnd);
    ASSERT_EQ(result.images.Size(), 2u);
    // Two whole 64 KiB blocks give 0x20000, however few bytes the records fill.
    EXPECT_EQ(result.totalSize, 0x20000u);
    const CAddressData& block1 = result.images[0];
    const CAddressData& block2 = result.images[1];
    EXPECT_EQ(block1.Address(), 0x10000000u);
    EXPECT_EQ(block1.Length(), 0x10000u);
    EXPECT_EQ(block1.Data()[0xFFDF], 0xFF);
    // Offset 0xFFE0 holds the first byte of the split record, and offset 0xFFFF holds its 32nd
    // byte, 31.
    EXPECT_EQ(block1.Data()[0xFFE0], 0x00);
    EXPECT_EQ(block1.Data()[0xFFFF], 31);
    EXPECT_EQ(block2.Address(), 0x10010000u);
    EXPECT_EQ(block2.Data()[0], 0xAA);
    EXPECT_EQ(block2.Data()[1], 0xBB);
    // The later record replaced bytes 32 and 33 of the split record, so byte 34 follows at offset
    // 2.
    EXPECT_EQ(block2.Data()[2], 34);
    EXPECT_EQ(block2.Data()[31], 63);
    EXPECT_EQ(block2.Data()[32], 0xFF);
    // Overwritten bytes count once: each block has 32 distinct bytes set.
    EXPECT_EQ(result.dataBytes, (std::vector<std::size_t>{32, 32}));
}

TEST(FirmwareImageBuilder, DataOnlyInBlock17GivesExactlyThatBlock) {
    std::vector<std::uint32_t> visited;
    CAddressDataList records;
    CSRecordReader::ReadText("S0030000FC\n" + S3(0x100F9000, {1, 2, 3}) + kEnd, "t.mot", records);
    // The callback receives the start of each block the builder looks at, whether or not it has
    // data.
    const auto result = CFirmwareImageBuilder::Build(
        records, CCorvidFlash(), "t.mot", [&](std::uint32_t start) { visited.push_back(start); });
    ASSERT_EQ(result.images.Size(), 1u);
    const CAddressData& image = result.images[0];
    // 0x100F9000 falls in the 0x2000-byte block starting at 0x100F8000, at offset 0x1000.
    EXPECT_EQ(image.Address(), 0x100F8000u);
    EXPECT_EQ(image.Length(), 0x2000u);
    Bytes expected(0x2000, 0xFF);
    expected[0x1000] = 1;
    expected[0x1001] = 2;
    expected[0x1002] = 3;
    EXPECT_EQ(Bytes(image.Data(), image.Data() + image.Length()), expected);
    EXPECT_EQ(visited.size(), 21u);  // every block of the map is looked at
    EXPECT_EQ(visited[17], 0x100F8000u);
}

}  // namespace

namespace {

// What reading and cutting a text gives: the images, the counts, or the error message.
struct ReadOutcome {
    std::vector<std::pair<std::uint32_t, Bytes>> images;
    std::vector<std::size_t> dataBytes;
    std::uint64_t totalSize = 0;
    std::uint64_t dataLength = 0;
    std::uint64_t readLength = 0;
    std::string error;

    // The defaulted comparison covers every field, including the error message, so a match means
    // the same images and the same refusal.
    bool operator==(const ReadOutcome&) const = default;
};

template <class Records>
ReadOutcome Cut(const std::string& text) {
    ReadOutcome outcome;
    try {
        Records records;
        // readLength is kept so that the two containers must also agree on the bytes ReadText
        // reports.
        outcome.readLength = CSRecordReader::ReadText(text, "t.mot", records);
        const auto result = CFirmwareImageBuilder::Build(records, CCorvidFlash(), "t.mot");
        for (const auto& image : result.images) {
            outcome.images.emplace_back(image->Address(),
                                        Bytes(image->Data(), image->Data() + image->Length()));
        }
        outcome.dataBytes = result.dataBytes;
        outcome.totalSize = result.totalSize;
        outcome.dataLength = result.dataLength;
    } catch (const CFirmwareFileError& error) {
        outcome.error = error.what();
    }
    return outcome;
}

// Byte by byte, the obvious way: every block starts erased, records land in file order.
ReadOutcome Naive(const std::string& text) {
    CAddressDataList records;
    CSRecordReader::ReadText(text, "t.mot", records);
    const CCorvidFlash map;
    ReadOutcome outcome;
    for (int i = 0; map.BlockSize(i) != 0; ++i) {
        const std::uint64_t start = map.BlockStart(i);
        Bytes image(map.BlockSize(i), 0xFF);
        std::vector<bool> set(image.size(), false);
        for (const auto& record : records) {
            for (std::size_t k = 0; k < record->Length(); ++k) {
                // The address is widened to 64 bits so a record near FFFFFFFFh cannot wrap into
                // low blocks.
                const std::uint64_t at = std::uint64_t{record->Address()} + k;
                // Records with an empty hex field, such as the S0 and S7 records, contribute
                // nothing.
                if (record->HexLength() != 0 && at >= start && at < start + image.size()) {
                    image[at - start] = record->Data()[k];
                    set[at - start] = true;
                }
            }
        }
        // The count is of distinct positions set, matching the builder's dataBytes when records
        // overlap.
        const auto count = static_cast<std::size_t>(std::count(set.begin(), set.end(), true));
        // A block untouched by any record yields no image.
        if (count != 0) {
            outcome.images.emplace_back(map.BlockStart(i), image);
            outcome.dataBytes.push_back(count);
        }
    }
    return outcome;
}

// The load and the check read files into one array of records; they must find exactly what
// the record list finds: the same block images, counts and, for a bad file, the same message.
TEST(FirmwareImageBuilder, TheRecordArrayCutsFilesAsTheRecordListDoes) {
    Bytes ramp(40);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = Byte(i + 1);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"in order across a block border",
         S3(0x1000FFE0, ramp) + S3(0x10010008, ramp) + S3(0x10010030, {7}) + kEnd},
        {"later record overwrites an earlier one",
         S3(0x10000000, ramp) + S3(0x10000004, {0xAA, 0xBB}) + kEnd},
        {"records out of address order", S3(0x10000100, ramp) + S3(0x10000000, ramp) + kEnd},
        {"one record spans three small blocks",
         S3(0x100F9FF8, Bytes(16, 0x5A)) + S3(0x100FBFFC, Bytes(8, 0x33)) + kEnd},
        {"data outside every block and an S1 record",
         S3(0x20000000, ramp) + "S1130000000102030405060708090A0B0C0D0E0F74\n" + kEnd},
        {"a header, a count, CRLF and an empty data field",
         "S00600004844521B\r\n" + S3(0x100FFFF0, ramp) + "S30510000000EA\n" + "S5030002FA\n" +
             kEnd},
        {"a checksum error behind good data", S3(0x10000000, ramp) + S3(0x10000100, {1}, 1) + kEnd},
        {"an odd field", "S3081000000001020DD\n" + kEnd},
        {"a foreign digit in the data", "S30710000000G1020A\n" + kEnd},
        {"a record past FFFFFFFFh", S3(0xFFFFFFF0, ramp) + kEnd},
        {"no end record", S3(0x10000000, ramp)},
    };
    for (const auto& [name, text] : cases) {
        const ReadOutcome list = Cut<CAddressDataList>(text);
        const ReadOutcome array = Cut<CSRecordFile>(text);
        // The error texts are printed with the name so a mismatch shows both messages.
        EXPECT_TRUE(list == array) << name << ": " << list.error << " / " << array.error;
        // Images are compared with the reference only when the file was accepted, since Naive
        // cannot refuse one.
        if (array.error.empty()) {
            EXPECT_TRUE(array.images == Naive(text).images) << name;
            EXPECT_EQ(array.dataBytes, Naive(text).dataBytes) << name;
        }
    }
    // The table covers both: files that give images and files that are refused.
    EXPECT_FALSE(Cut<CSRecordFile>(cases[3].second).images.empty());
    EXPECT_FALSE(Cut<CSRecordFile>(cases[6].second).error.empty());
}

}  // namespace
