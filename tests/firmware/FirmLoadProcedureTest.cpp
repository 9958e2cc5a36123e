#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FirmwareRig.h"
#include "Scanner/CCorvidFlash.h"
#include "base/CMessage.h"
#include "scan/CMessageLong.h"
#include "scan/CMessageString.h"
#include "sim/CSimFirmwareImage.h"

namespace {

using firmware_test::Bytes;
using firmware_test::FirmwareRig;
using firmware_test::MakeSRecordFile;
using firmware_test::ObjcopyBinary;
using firmware_test::Pattern;
using firmware_test::Piece;
using Outcome = CFirmLoadProcedure::Outcome;

Piece Firmware(std::size_t bodySize, std::uint32_t seed) {
    return firmware_test::SimFirmware(bodySize, seed);
}

std::filesystem::path MakeFile(const FirmwareRig& rig, const std::string& name,
                               const std::vector<Piece>& pieces, int addressBytes = 4,
                               int dataPerLine = 32) {
    const auto path = rig.Folder() / name;
    MakeSRecordFile(path, pieces, addressBytes, dataPerLine);
    return path;
}

bool IsFlashCommand(const SimLogEntry& entry) {
    return !entry.cdb.empty() &&
           (entry.cdb[0] == 0x2C || entry.cdb[0] == 0x2D || entry.cdb[0] == 0x2E);
}

std::uint32_t Address(const SimLogEntry& entry) {
    return std::uint32_t{entry.cdb[2]} << 24 | std::uint32_t{entry.cdb[3]} << 16 |
           std::uint32_t{entry.cdb[4]} << 8 | entry.cdb[5];
}

std::vector<std::uint32_t> Erases(const std::vector<SimLogEntry>& log) {
    std::vector<std::uint32_t> erases;
    for (const auto& entry : log) {
        if (entry.cdb[0] == 0x2C) erases.push_back(Address(entry));
    }
    return erases;
}

// What the window would show: the display queue drained in order.
struct Display {
    std::int64_t written = 0;
    std::int64_t compared = 0;
    std::int64_t total = 0;
    std::vector<std::int64_t> totals;
    std::vector<std::uint32_t> erasing;  // announced before each erase
    std::vector<std::int64_t> settling;  // the settle time, said before the end
    std::vector<std::string> loadingTexts;
    std::vector<std::string> compareTexts;
    int ends = 0;
};

Display Drain(CFirmLoadProcedure& load) {
    Display display;
    while (auto message = load.DisplayQueue().Get(false)) {
        if (message->Type() == CMessage::kLong) {
            const auto& m = static_cast<const CMessageLong&>(*message);
            if (m.Item() == CFirmLoadProcedure::kItemWritten) display.written += m.Value();
            if (m.Item() == CFirmLoadProcedure::kItemCompared) display.compared += m.Value();
            if (m.Item() == CFirmLoadProcedure::kItemTotal) display.totals.push_back(m.Value());
            if (m.Item() == CFirmLoadProcedure::kItemErasing)
                display.erasing.push_back(static_cast<std::uint32_t>(m.Value()));
            if (m.Item() == CFirmLoadProcedure::kItemSettling) {
                EXPECT_EQ(display.ends, 0);
                display.settling.push_back(m.Value());
            }
        } else if (message->Type() == CMessage::kString) {
            const auto& m = static_cast<const CMessageString&>(*message);
            (m.Item() == CFirmLoadProcedure::kItemCompareText ? display.compareTexts
                                                              : display.loadingTexts)
                .push_back(m.Text());
        } else if (message->Type() == CMessage::kEnd) {
            ++display.ends;
        }
    }
    if (!display.totals.empty()) display.total = display.totals.back();
    return display;
}

// ---- Files made by srec_cat, read back equal to objcopy's view --------------------------

struct FileCase {
    const char* name;
    std::vector<Piece> pieces;
    int addressBytes;
    int dataPerLine;
    std::vector<Piece> laterPieces;  // a second file appended: its records overwrite
};

class SrecCatFiles : public ::testing::TestWithParam<FileCase> {};

// objcopy's binary of one file, as a function of the address: FFh outside it.
struct ObjcopyView {
    std::uint32_t lowest = UINT32_MAX;
    Bytes bytes;

    ObjcopyView(const std::filesystem::path& file, const std::vector<Piece>& pieces)
        : bytes(ObjcopyBinary(file)) {
        for (const auto& p : pieces) lowest = std::min(lowest, p.address);
    }
    Byte At(std::uint64_t a) const {
        return a >= lowest && a < lowest + bytes.size() ? bytes[a - lowest] : 0xFF;
    }
};

bool InAny(const std::vector<Piece>& pieces, std::uint64_t a) {
    return std::any_of(pieces.begin(), pieces.end(), [&](const Piece& p) {
        return a >= p.address && a < p.address + p.bytes.size();
    });
}

TEST_P(SrecCatFiles, LoadAndReadBackAsObjcopySeesThem) {
    const FileCase& c = GetParam();
    FirmwareRig rig;
    auto file = MakeFile(rig, "first.mot", c.pieces, c.addressBytes, c.dataPerLine);
    const ObjcopyView first(file, c.pieces);
    std::optional<ObjcopyView> later;
    if (!c.laterPieces.empty()) {
        // The first file's data lines, then the whole second file, whose records overwrite.
        // objcopy is not asked about the joined file (it does not keep overlapping data
        // reliably): each file is taken from it alone, the later one winning where it sets data.
        const auto second = MakeFile(rig, "second.mot", c.laterPieces, c.addressBytes, 16);
        later.emplace(second, c.laterPieces);
        std::string joined;
        std::istringstream lines(firmware_test::ReadText(file) + firmware_test::ReadText(second));
        for (std::string line; std::getline(lines, line);) {
            const bool data =
                line.rfind("S1", 0) == 0 || line.rfind("S2", 0) == 0 || line.rfind("S3", 0) == 0;
            if (data || line.rfind("S7", 0) == 0 || line.rfind("S8", 0) == 0 ||
                line.rfind("S9", 0) == 0)
                joined += line + "\n";
        }
        file = rig.Folder() / "joined.mot";
        firmware_test::WriteText(file, joined);
    }
    auto expectedAt = [&](std::uint64_t a) {
        return later && InAny(c.laterPieces, a) ? later->At(a) : first.At(a);
    };

    ASSERT_EQ(rig.Load(file), Outcome::Succeeded) << rig.LastLoad().ErrorText();
    // Exactly the blocks the file sets data in.
    std::vector<std::uint32_t> expectedBlocks;
    const CCorvidFlash map;
    for (int i = 0; map.BlockSize(i) != 0; ++i) {
        for (std::uint64_t a = map.BlockStart(i); a < map.BlockStart(i) + map.BlockSize(i); ++a) {
            if (InAny(c.pieces, a) || InAny(c.laterPieces, a)) {
                expectedBlocks.push_back(map.BlockStart(i));
                break;
            }
        }
    }
    std::vector<std::uint32_t> loadedBlocks;
    for (const auto& block : rig.LastLoad().Blocks()) loadedBlocks.push_back(block.address);
    ASSERT_EQ(loadedBlocks, expectedBlocks);

    for (const auto& block : rig.LastLoad().Blocks()) {
        const Bytes back = rig.ReadFlash(block.address, block.size);
        Bytes expected(block.size);
        for (std::uint32_t i = 0; i < block.size; ++i)
            expected[i] = expectedAt(std::uint64_t{block.address} + i);
        const auto differs = std::mismatch(back.begin(), back.end(), expected.begin());
        ASSERT_TRUE(differs.first == back.end())
            << std::hex << "at " << block.address + (differs.first - back.begin()) << ": "
            << int(*differs.first) << " instead of " << int(*differs.second);
    }
}

Bytes Filled(std::size_t size, Byte value) {
    return Bytes(size, value);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SrecCatFiles,
    ::testing::Values(
        // S1 and S2 reach only block 0; holes between pieces stay FFh.
        FileCase{
            "S1_with_a_hole", {{0x4000, Pattern(3000, 1)}, {0x6100, Pattern(700, 2)}}, 2, 16, {}},
        FileCase{
            "S2_long_lines", {{0x4010, Pattern(5000, 3)}, {0xB000, Pattern(4096, 4)}}, 3, 250, {}},
        // A bootable firmware across blocks 1..3 with odd line lengths, a piece crossing the
        // boundary of blocks 3 and 4, and data in block 17.
        FileCase{
            "S3_across_blocks",
            {Firmware(0x21000, 5), {0x1003FF00, Pattern(0x300, 6)}, {0x100F9000, Pattern(77, 7)}},
            4,
            27,
            {}},
        FileCase{"S3_later_records_overwrite",
                 {Firmware(0x12000, 8)},
                 4,
                 64,
                 {{0x10000100, Filled(600, 0x00)}, {0x1000FFF0, Filled(40, 0x5A)}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The procedure ----------------------------------------------------------------------

TEST(FirmLoad, WritesOnlyTheFilesBlocksAndShowsByteCounts) {
    FirmwareRig rig;
    // Three whole 64 KB blocks: the header and body fill blocks 1..3 exactly.
    const auto file = MakeFile(rig, "three.mot", {Firmware(3 * 0x10000 - 16, 11)});
    rig.Sim().ClearCommandLog();
    ASSERT_EQ(rig.Load(file), Outcome::Succeeded) << rig.LastLoad().ErrorText();

    const auto log = rig.Sim().CommandLog();
    // Boot first, then the three blocks erased, written and read back.
    auto firstFlash = std::find_if(log.begin(), log.end(), IsFlashCommand);
    auto boot = std::find_if(log.begin(), log.end(), [](const SimLogEntry& e) {
        return e.cdb.size() > 2 && e.cdb[0] == 0xFF && e.cdb[2] == 0x65;
    });
    ASSERT_NE(boot, log.end());
    EXPECT_LT(boot - log.begin(), firstFlash - log.begin());
    EXPECT_EQ(Erases(log), (std::vector<std::uint32_t>{0x10000000, 0x10010000, 0x10020000}));
    std::size_t writes = 0, reads = 0, largest = 0;
    for (const auto& e : log) {
        if (e.cdb[0] == 0x2D) ++writes;
        if (e.cdb[0] == 0x2E) ++reads;
        if (e.cdb[0] == 0x2D || e.cdb[0] == 0x2E) largest = std::max(largest, e.length);
    }
    EXPECT_EQ(writes, 192u);
    EXPECT_EQ(reads, 192u);
    EXPECT_EQ(largest, 1024u);

    const Display display = Drain(rig.LastLoad());
    EXPECT_EQ(display.written, 196608);
    EXPECT_EQ(display.compared, 196608);
    // First the file's data rounded up to 8 KB, then the size of the block images.
    EXPECT_EQ(display.totals, (std::vector<std::int64_t>{196608, 196608}));
    // Each erase is announced, so that a follower can say which block is erased, and the
    // settle time comes before the end.
    EXPECT_EQ(display.erasing, Erases(log));
    EXPECT_EQ(display.settling, (std::vector<std::int64_t>{2000}));
    EXPECT_EQ(display.ends, 1);
    ASSERT_GE(display.loadingTexts.size(), 3u);
    EXPECT_EQ(display.loadingTexts[0], "Reading file...");
    EXPECT_EQ(display.loadingTexts[1], "Creating data... at 00004000");
    EXPECT_EQ(display.loadingTexts[2], "Creating data... at 10000000");
    EXPECT_EQ(
        std::count(display.loadingTexts.begin(), display.loadingTexts.end(), "Writing data..."), 3);
    EXPECT_EQ(display.loadingTexts.back(), "Write data completed.");
    EXPECT_EQ(display.compareTexts,
              (std::vector<std::string>{"Compare data...", "Compare data completed."}));
    // The 4 s for the restart and the 2 s settle were waited for.
    const auto& slept = rig.Clock().Slept();
    EXPECT_EQ(slept.back(), std::chrono::milliseconds(2000));
    std::chrono::milliseconds ready{0};
    for (std::size_t i = 0; i + 1 < slept.size(); ++i) ready += slept[i];
    EXPECT_EQ(ready, std::chrono::milliseconds(4000));

    // Still in the boot program until reset; the new firmware then runs.
    EXPECT_TRUE(rig.Scanner().IsBootMode());
    EXPECT_EQ(rig.ResetAndIdentify(), "1.20");
}

TEST(FirmLoad, ProtectedBlockIsErasedFirstOnlyWhenStartingFromNormalFirmware) {
    FirmwareRig rig;
    const auto file =
        MakeFile(rig, "prot.mot", {Firmware(0x100, 12), {0x10060010, Pattern(64, 13)}});
    rig.Sim().ClearCommandLog();
    ASSERT_EQ(rig.Load(file), Outcome::Succeeded) << rig.LastLoad().ErrorText();
    EXPECT_EQ(Erases(rig.Sim().CommandLog()),
              (std::vector<std::uint32_t>{0x10060000, 0x10000000, 0x10060000}));

    // Identified in the boot program: no Boot, no early erase.
    ASSERT_EQ(rig.Reidentify(), "B1.0");
    ASSERT_FALSE(rig.Scanner().IsNormalFirmware());
    rig.Sim().ClearCommandLog();
    ASSERT_EQ(rig.Load(file), Outcome::Succeeded) << rig.LastLoad().ErrorText();
    const auto log = rig.Sim().CommandLog();
    EXPECT_EQ(Erases(log), (std::vector<std::uint32_t>{0x10000000, 0x10060000}));
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const SimLogEntry& e) {
        return e.cdb[0] == 0xFF && e.cdb[2] == 0x65;
    }));
}

// ---- Nothing is written from a bad file --------------------------------------------------

struct BadFileCase {
    const char* name;
    std::string (*spoil)(std::string text);
    const char* expected;  // part of the message
};

std::string ReplaceLine(std::string text, std::size_t line, const std::string& with) {
    std::size_t start = 0;
    for (std::size_t i = 1; i < line; ++i) start = text.find('\n', start) + 1;
    const std::size_t end = text.find('\n', start);
    return text.replace(start, end - start, with);
}

std::string ChangeChecksum(std::string text) {
    std::size_t start = 0;
    for (int i = 1; i < 40; ++i) start = text.find('\n', start) + 1;
    const std::size_t end = text.find('\n', start);
    char& last = text[end - 1];
    last = last == '0' ? '1' : '0';
    return text;
}

class BadFiles : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadFiles, EndTheLoadBeforeTheScannerIsTouched) {
    FirmwareRig rig;
    const auto good = MakeFile(rig, "good.mot", {Firmware(0x8000, 21)});
    const auto bad = rig.Folder() / "bad.mot";
    firmware_test::WriteText(bad, GetParam().spoil(firmware_test::ReadText(good)));
    rig.Sim().ClearCommandLog();

    EXPECT_EQ(rig.Load(bad), Outcome::BadFile);
    EXPECT_NE(rig.LastLoad().ErrorText().find(GetParam().expected), std::string::npos)
        << rig.LastLoad().ErrorText();
    EXPECT_EQ(rig.LastLoad().ErrorText().rfind("bad.mot, line ", 0), 0u)
        << rig.LastLoad().ErrorText();
    const auto log = rig.Sim().CommandLog();
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), IsFlashCommand));
    EXPECT_EQ(Drain(rig.LastLoad()).ends, 1);
    EXPECT_EQ(rig.Reidentify(), "1.20");  // never switched to the boot program

    EXPECT_EQ(rig.Load(good), Outcome::Succeeded) << rig.LastLoad().ErrorText();
    EXPECT_EQ(rig.ResetAndIdentify(), "1.20");
}

INSTANTIATE_TEST_SUITE_P(
    Spoiled, BadFiles,
    ::testing::Values(
        BadFileCase{"checksum", ChangeChecksum, "checksum mismatch"},
        BadFileCase{"bad_digit",
                    [](std::string t) { return ReplaceLine(t, 30, "S3091000000012X45678FF"); },
                    "not a hexadecimal digit"},
        BadFileCase{"odd_length",
                    [](std::string t) { return ReplaceLine(t, 30, "S308100000001234567FF"); },
                    "odd number"},
        BadFileCase{"cut_short", [](std::string t) { return t.substr(0, t.size() / 2); },
                    "no end record"},
        BadFileCase{"count_disagrees",
                    [](std::string t) { return ReplaceLine(t, 30, "S5030001FB"); },
                    "record count 1 disagrees"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirmLoad, AFileThatCannotBeOpenedWritesNothing) {
    FirmwareRig rig;
    rig.Sim().ClearCommandLog();
    EXPECT_EQ(rig.Load(rig.Folder() / "missing.mot"), Outcome::FileOpenFailed);
    EXPECT_EQ(rig.LastLoad().ErrorText(), "");
    const auto log = rig.Sim().CommandLog();
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), IsFlashCommand));
    EXPECT_EQ(Drain(rig.LastLoad()).ends, 1);
}

// ---- Failures while writing, and the recovery --------------------------------------------

struct FaultCase {
    const char* name;
    std::string config;
    std::chrono::milliseconds resetDelay;
    const char* error;
    bool unbootable;  // the interrupted load left no whole firmware behind (else nothing written)
    std::vector<std::string> notices = {};
};

class FaultedLoads : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultedLoads, EndWithTheErrorAndASecondLoadRecovers) {
    const FaultCase& c = GetParam();
    FirmwareRig rig(c.config, c.resetDelay);
    const auto file = MakeFile(rig, "fw.mot", {Firmware(0x28000, 31)});
    EXPECT_EQ(rig.Load(file), Outcome::CommandFailed);
    EXPECT_EQ(rig.LastLoad().ErrorText(), c.error);
    EXPECT_EQ(rig.LastLoad().TakeNotices(), c.notices);
    const Display display = Drain(rig.LastLoad());
    EXPECT_EQ(display.ends, 1);
    EXPECT_LT(display.compared, 0x30000);

    // Left in the boot program, where a reset keeps it: the flash holds no whole image.
    EXPECT_EQ(rig.Reidentify(), "B1.0");
    if (c.unbootable) {
        EXPECT_EQ(rig.ResetAndIdentify(), "B1.0");
    }

    // The same file loads and verifies the second time, and the scanner boots it.
    EXPECT_EQ(rig.Load(file), Outcome::Succeeded) << rig.LastLoad().ErrorText();
    EXPECT_EQ(Drain(rig.LastLoad()).compared, 0x30000);
    EXPECT_EQ(rig.ResetAndIdentify(), "1.20");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultedLoads,
    ::testing::Values(
        // The 60th command overall lies among the first block's writes.
        FaultCase{"disconnect_while_writing", R"({"faults": [{"kind": "disconnect", "at": 60}]})",
                  std::chrono::milliseconds(5), "Unknown error.", true},
        FaultCase{"write_that_does_not_stick",
                  R"({"faults": [{"kind": "flashWriteLost", "use": 100}]})",
                  std::chrono::milliseconds(5), "Data Compare Error", true},
        FaultCase{
            "erase_refused",
            R"({"faults": [{"kind": "sense", "command": "2C", "use": 2, "sense": [3, "0C", 0]}]})",
            std::chrono::milliseconds(5), "Unknown error. 3-12-0", true},
        // The scanner takes longer to restart than the ready wait: the reconnect fails and
        // the first flash command with it, before anything was written.
        FaultCase{"reconnect_fails",
                  "{}",
                  std::chrono::milliseconds(2500),
                  "Unknown error.",
                  false,
                  {"No Devices Found."}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
