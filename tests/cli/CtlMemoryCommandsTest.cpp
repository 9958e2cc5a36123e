/*
 * Tests the memory, flash and raw commands of the command-line tool against a simulated scanner,
 * each run starting from a fresh CtlSimScanner built from a JSON configuration. Most tests first
 * call UseKey so the run has the access level these commands need, then call Run with command-line
 * arguments and check the exit status, the standard output and error text, the parsed JSON output
 * and the files written. The simulator's faults list injects sense errors and short transfers so
 * the error paths can be checked against the same simulated memory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "CtlRunner.h"
#include "base/CMsgBuffer.h"

namespace {

using nlohmann::json;

// The simulated scanner shows its 16 AD channels as read-only registers at 40000004h and has
// scratch RAM at 20000000h.
const char* const kMemoryConfig = R"({
  "adChannels": [18, 52, 86, 120, 154, 188, 222, 240, 1, 2, 3, 4, 5, 6, 7, 8]
})";
// Expected bytes of the 16 channel registers in order, one per channel, compared byte for byte
// with the file a save of that range writes.
const std::vector<Byte> kChannels = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                                     1,    2,    3,    4,    5,    6,    7,    8};

// Reads the whole file as raw bytes; a missing file yields an empty vector, because the unopened
// stream reports end of input at once.
std::vector<Byte> ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(CtlMem, ReadShowsBigEndianValuesOfEachWidth) {
    CtlSimScanner scanner(kMemoryConfig);
    scanner.UseKey("EGRET");
    struct Case {
        std::vector<std::string> args;
        std::uint32_t value;
        std::string hex;
    };
    // Each case gives the arguments after "mem read", the expected number and its hex text with
    // two digits per byte of the width. Leaving out the width reads one byte, the same as width 1.
    // In the last case 140000005 keeps only 40000005, one byte past the first register, so width 2
    // gives the second and third channel bytes, 3456h.
    const Case cases[] = {
        {{"40000004"}, 0x12, "12"},           {{"40000004", "1"}, 0x12, "12"},
        {{"40000004", "2"}, 0x1234, "1234"},  {{"40000004", "4"}, 0x12345678, "12345678"},
        {{"140000005", "2"}, 0x3456, "3456"},  // only the last eight digits count
    };
    for (const auto& c : cases) {
        // --json goes before the subcommand so the run prints one JSON object that Json() can
        // parse.
        std::vector<std::string> args = {"--json", "mem", "read"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CtlRun run = scanner.Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.Json()["value"], c.value) << c.hex;
        EXPECT_EQ(run.Json()["value_hex"], c.hex);
    }
    // Without --json the same read prints one line, the address and the value both in hex with an
    // h suffix.
    const CtlRun text = scanner.Run({"mem", "read", "40000004", "2"});
    EXPECT_EQ(text.out, "40000004h: 1234h\n");
}

TEST(CtlMem, WriteKeepsTheLowPartOfTheValueAndReportsRefusals) {
    CtlSimScanner scanner(kMemoryConfig);
    scanner.UseKey("EGRET");
    // 1FF written as one byte keeps only FF; written with width 2 it keeps 01FF, padded to four
    // hex digits.
    const CtlRun byte = scanner.Run({"--json", "mem", "write", "20000010", "1FF"});
    ASSERT_EQ(byte.status, 0) << byte.err;
    EXPECT_EQ(byte.Json()["value_hex"], "FF");
    const CtlRun word = scanner.Run({"--json", "mem", "write", "20000010", "1FF", "2"});
    EXPECT_EQ(word.Json()["value_hex"], "01FF");

    // The registers are read-only: the scanner refuses, and that is a command error.
    const CtlRun refused = scanner.Run({"mem", "write", "40000004", "1"});
    // A scanner refusal ends with status 1 and a message on standard error, unlike the usage
    // errors other tests expect to give status 2.
    EXPECT_EQ(refused.status, 1);
    EXPECT_FALSE(refused.err.empty());
}

TEST(CtlMem, SaveWritesExactlyTheRangeUnderItsOwnName) {
    CtlSimScanner scanner(kMemoryConfig);
    scanner.UseKey("EGRET");
    const auto folder = scanner.Folder();
    // Reversed addresses, the file name taken from the range inside the given folder.
    const CtlRun run =
        scanner.Run({"--json", "mem", "save", "0x40000014", "40000004h", folder.string()});
    // The range is put in order before use: the file is named lower_upper, and length 16 equals
    // 0x14 minus 0x04, so the end address is not included.
    ASSERT_EQ(run.status, 0) << run.err;
    const auto file = folder / "40000004_40000014.dat";
    EXPECT_EQ(run.Json()["file"], file.string());
    EXPECT_EQ(run.Json()["length"], 16);
    EXPECT_EQ(ReadFile(file), kChannels);

    // 300 bytes: more than one 256-byte piece, and a last piece that is not a whole unit.
    const auto big = folder / "ram.bin";
    // 0x2000012C minus 0x20000000 is 12Ch, or 300 bytes, which is one 256-byte piece and then 44
    // bytes.
    ASSERT_EQ(scanner.Run({"mem", "save", "20000000", "2000012C", big.string()}).status, 0);
    EXPECT_EQ(std::filesystem::file_size(big), 300u);

    // Equal start and end give an empty range: the save succeeds, reports a null file and creates
    // nothing.
    const CtlRun empty = scanner.Run({"--json", "mem", "save", "1000", "1000", folder.string()});
    EXPECT_EQ(empty.status, 0);
    EXPECT_TRUE(empty.Json()["file"].is_null());
    EXPECT_FALSE(std::filesystem::exists(folder / "00001000_00001000.dat"));
}

TEST(CtlMem, SaveShowsProgressInPlaceOnATerminalAndOnceInALog) {
    CtlSimScanner scanner(kMemoryConfig);
    scanner.UseKey("EGRET");
    const auto file = scanner.Folder() / "ram.bin";
    // Only stderrIsTerminal is set; a run without this environment stands for output going into a
    // log.
    CCtlEnvironment terminal;
    terminal.stderrIsTerminal = true;
    const CtlRun shown =
        scanner.Run({"mem", "save", "20000000", "20000400", file.string()}, terminal);
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(Contains(shown.err, "\r")) << shown.err;
    // The final update shows all 400h, or 1024, bytes and ends with ESC [K, which erases the rest
    // of the terminal line, before the newline.
    EXPECT_TRUE(Contains(shown.err, "100% (1024/1024 bytes)\x1b[K\n")) << shown.err;

    // Into a log: one plain line for the save, no carriage return, no line per piece.
    const CtlRun logged = scanner.Run({"mem", "save", "20000000", "20000400", file.string()});
    ASSERT_EQ(logged.status, 0) << logged.err;
    EXPECT_EQ(logged.err, "Saving 20000000h-20000400h\n");

    // --quiet silences the progress even on a terminal.
    const CtlRun quiet =
        scanner.Run({"--quiet", "mem", "save", "20000000", "20000400", file.string()}, terminal);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_TRUE(quiet.err.empty()) << quiet.err;
}

TEST(CtlMem, AFailedSaveLeavesNoFileAndKeepsAnOlderOne) {
    // The simulator answers a 3B command with the given sense, so the save stops partway with an
    // error.
    CtlSimScanner scanner(R"({"faults": [{"kind": "sense", "command": "3B", "use": 2,
                                          "sense": [4, "0x44", 0]}]})");
    scanner.UseKey("WARBLER");
    const auto target = scanner.Folder() / "dump.dat";
    // An existing file whose contents must survive the failed save unchanged.
    std::ofstream(target) << "older";
    const CtlRun run = scanner.Run({"mem", "save", "20000000", "20000400", target.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.err.empty());
    const std::vector<Byte> older = {'o', 'l', 'd', 'e', 'r'};
    EXPECT_EQ(ReadFile(target), older);
    // No temporary file stays behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(scanner.Folder())) {
        ++files;
    }
    EXPECT_EQ(files, 3);  // the state folder, the configuration and dump.dat
}

TEST(CtlFlash, ReadSavesTheFlashAsMemoryShowsIt) {
    CtlSimScanner scanner;
    scanner.UseKey("EGRET");
    const auto target = scanner.Folder() / "block17.bin";
    // Reads 0x2000 bytes of flash starting at 0x100F8000 into the file.
    const CtlRun run = scanner.Run({"flash", "read", "0x100F8000", "0x2000", target.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Byte> bytes = ReadFile(target);
    ASSERT_EQ(bytes.size(), 0x2000u);
    const std::uint32_t first =
        scanner.Run({"--json", "mem", "read", "100F8000", "4"}).Json()["value"];
    // Reassembles the first four file bytes big-endian, bytes[0] as the top byte, to match the
    // value "mem read" reports for the same address.
    EXPECT_EQ(first,
              (std::uint32_t{bytes[0]} << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]);
}

// Saving over a file keeps who may read it; a file nobody may write is refused, before the
// scanner is read, and keeps what it held.
TEST(CtlFlash, ReadOverAFileKeepsItsModeAndRefusesAReadOnlyOne) {
    CtlSimScanner scanner;
    scanner.UseKey("EGRET");
    const auto target = scanner.Folder() / "block17.bin";
    // Writable modes must succeed and keep their bits; 0444 must fail with status 1.
    for (const auto& [mode, status] :
         {std::pair{0600, 0}, std::pair{0640, 0}, std::pair{0444, 1}}) {
        // Truncating resets the file to the three bytes "old" before each case.
        std::ofstream(target, std::ios::trunc) << "old";
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        const CtlRun run = scanner.Run({"flash", "read", "0x100F8000", "0x10", target.string()});
        EXPECT_EQ(run.status, status) << std::oct << mode << run.err;
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        // The 07777 mask compares the permission and special bits only, not the file-type bits.
        EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(mode));
        // A refused read leaves the three old bytes; a successful one leaves exactly 0x10 bytes.
        EXPECT_EQ(ReadFile(target).size(), status == 0 ? 0x10u : 3u);
        if (status != 0) {
            EXPECT_NE(run.err.find("read-only"), std::string::npos) << run.err;
        }
    }
}

// The scanner refuses a read piece that spans two flash blocks; the same bytes read in
// pieces that end at the boundary.
TEST(CtlFlash, ReadAcrossABlockBoundary) {
    CtlSimScanner scanner;
    const auto across = scanner.Folder() / "across.bin";
    // 1000FF00 plus 0x200 ends at 10010100, across 10010000, and this test never calls UseKey. The
    // two reads below are 0x100 bytes each and meet exactly at that boundary.
    const CtlRun run = scanner.Run({"flash", "read", "1000FF00", "0x200", across.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto first = scanner.Folder() / "first.bin";
    const auto second = scanner.Folder() / "second.bin";
    ASSERT_EQ(scanner.Run({"flash", "read", "1000FF00", "0x100", first.string()}).status, 0);
    ASSERT_EQ(scanner.Run({"flash", "read", "10010000", "0x100", second.string()}).status, 0);
    std::vector<Byte> expected = ReadFile(first);
    const std::vector<Byte> rest = ReadFile(second);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(ReadFile(across), expected);
    EXPECT_EQ(expected.size(), 0x200u);
}

TEST(CtlRaw, PassesDataBothWaysAndShowsIt) {
    CtlSimScanner scanner(kMemoryConfig);
    scanner.UseKey("EGRET");  // raw is the factory or administrator level's
    // Command bytes are given one per argument, and --in 36 asks for 36 bytes back from the
    // scanner.
    const CtlRun inquiry = scanner.Run({"raw", "12", "00", "00", "00", "24", "00", "--in", "36"});
    ASSERT_EQ(inquiry.status, 0) << inquiry.err;
    EXPECT_TRUE(Contains(inquiry.out, "4E 4F 52 56 45 4C 20 20  |....+...NORVEL  |"))
        << inquiry.out;

    // The command bytes may also come as one unspaced hex string; JSON gives the received bytes as
    // spaced hex.
    const CtlRun json = scanner.Run({"--json", "raw", "3B004000000400000200", "--in", "2"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.Json()["data"], "12 34");
    EXPECT_EQ(json.Json()["direction"], "in");

    const auto file = scanner.Folder() / "data.bin";
    std::ofstream(file, std::ios::binary) << "\xAB\xCD";
    // --out sends the file's two bytes to the scanner, and JSON reports length 2. The spaced hex
    // string is accepted too.
    const CtlRun out =
        scanner.Run({"--json", "raw", "3C 00 20 00 00 00 00 00 02 00", "--out", file.string()});
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.Json()["length"], 2);
    // A command with neither --in nor --out moves no data and still succeeds.
    EXPECT_EQ(scanner.Run({"raw", "00 00 00 00 00 00"}).status, 0);
}

TEST(CtlRaw, AFailingCommandShowsItsSense) {
    CtlSimScanner scanner;
    scanner.UseKey("WARBLER");
    // The decoded sense goes to standard output and only the message goes to standard error.
    const CtlRun run = scanner.Run({"raw", "E7 00 00 00 00 00"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.out, "Sense key:   5h ILLEGAL REQUEST")) << run.out;
    EXPECT_TRUE(Contains(run.out, "ASC/ASCQ:    20h/00h")) << run.out;
    EXPECT_TRUE(Contains(run.out, "Information: 00000000h")) << run.out;
    EXPECT_TRUE(Contains(run.out, "Message:     Invalid operation code")) << run.out;
    EXPECT_EQ(run.err, "Invalid operation code\n");

    const CtlRun json = scanner.Run({"--json", "raw", "E7 00 00 00 00 00"});
    EXPECT_EQ(json.status, 1);
    const auto error = json.Json()["error"];
    EXPECT_EQ(error["sense_key"], 5);
    EXPECT_EQ(error["asc"], 0x20);
    EXPECT_EQ(error["ascq"], 0);
    EXPECT_EQ(error["message"], "Invalid operation code");
    // The first eight characters of the spaced hex sense are its first three bytes.
    EXPECT_EQ(error["sense"].get<std::string>().substr(0, 8), "70 00 05");
}

// A transfer the scanner ends short is shown as what arrived, with the residue; the rest of
// the host's buffer is not the scanner's answer.
TEST(CtlRaw, AShortTransferShowsWhatArrivedAndTheResidue) {
    // Component 0's 24 bytes, of which the scanner sends 10.
    const std::string component = "FF 00 CF 00 00 00 00 00 18 00";
    // The fault cuts FF/CF reads short at 10 bytes.
    CtlSimScanner scanner(
        R"({"faults": [{"kind": "shortRead", "command": "FF/CF", "bytes": 10, "times": 9}]})");
    scanner.UseKey("EGRET");
    const CtlRun json = scanner.Run({"--json", "raw", component, "--in", "24"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.Json()["length"], 10);
    EXPECT_EQ(json.Json()["requested"], 24);
    EXPECT_EQ(json.Json()["residue"], 14);
    // Ten bytes as two hex digits each with nine separators make 29 characters.
    EXPECT_EQ(json.Json()["data"].get<std::string>().size(), 10u * 3 - 1);

    const CtlRun text = scanner.Run({"raw", component, "--in", "24"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(Contains(text.out, "10 bytes in of 24 requested (residue 14)")) << text.out;
    // A dump line holds 16 bytes, as the inquiry dump shows, so ten bytes need no line at offset
    // 10h.
    EXPECT_FALSE(Contains(text.out, "00000010")) << text.out;  // no second dump line

    // A whole answer has no residue.
    CtlSimScanner fresh;
    fresh.UseKey("EGRET");
    const CtlRun whole = fresh.Run({"--json", "raw", component, "--in", "24"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.Json()["length"], 24);
    EXPECT_EQ(whole.Json()["residue"], 0);
}

}  // namespace
