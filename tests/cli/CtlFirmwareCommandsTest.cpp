#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CtlRunner.h"
#include "device/IWaitClock.h"
#include "support/FastWaitClock.h"
#include "support/FirmwareFiles.h"

namespace {

using firmware_test::MakeSRecordFile;
using firmware_test::Pattern;
using firmware_test::SimFirmware;

// One S3 data record (32-bit address) with its checksum.
std::string S3(std::uint32_t address, const std::vector<int>& data) {
    std::vector<int> bytes = {static_cast<int>(data.size() + 5)};
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<int>((address >> shift) & 0xFF));
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    int sum = 0;
    std::string line = "S3";
    char hex[3];
    for (int b : bytes) {
        sum += b;
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    std::snprintf(hex, sizeof hex, "%02X", ~sum & 0xFF);
    return line + hex + "\n";
}

const char* const kEnd = "S70500000000FA\n";

class CtlFirmware : public ::testing::Test {
protected:
    CtlFirmware() : scanner_(R"({"resetDelayMs": 20})") {
        environment_.waitClock = &clock_;
        good_ = scanner_.Folder() / "good.mot";
        // Three whole blocks: 1 and 2 full, 3 with the rest of the body and FFh.
        MakeSRecordFile(good_, {SimFirmware(0x24000, 3)}, 4, 32);
    }

    CtlRun Run(std::vector<std::string> args) {
        return scanner_.Run(std::move(args), environment_);
    }
    std::string Revision() { return Run({"--json", "identify"}).Json()["revision"]; }

    CtlSimScanner scanner_;
    FastWaitClock clock_;
    CCtlEnvironment environment_;
    std::filesystem::path good_;
};

TEST_F(CtlFirmware, CheckListsTheBlocksWithoutTheScanner) {
    // No scanner at all behind the still-image device: check does not need one.
    const CtlRun run = RunCtl({"--device", "sti", "--json", "firmware", "check", good_.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto result = run.Json();
    EXPECT_EQ(result["total_size"], 3 * 0x10000);
    EXPECT_EQ(result["data_length"], 0x24010);
    ASSERT_EQ(result["blocks"].size(), 3u);
    EXPECT_EQ(result["blocks"][0]["index"], 1);
    EXPECT_EQ(result["blocks"][0]["address_hex"], "10000000");
    EXPECT_EQ(result["blocks"][2]["data_bytes"], 0x4010);
    // A block of FFh only would sum to 65536 x 255; the data changes it.
    EXPECT_NE(result["blocks"][2]["sum"], 0xFF * 0x10000);

    const CtlRun text = Run({"firmware", "check", good_.string()});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(Contains(text.out, "3 block(s), 196608 bytes to write")) << text.out;
}

TEST_F(CtlFirmware, LoadWritesVerifiesAndWithResetBootsTheNewFirmware) {
    // The reset after the load is the administrator's, as in the window.
    scanner_.UseKey("WARBLER");
    const CtlRun refused = Run({"firmware", "load", "--yes", good_.string(), "--reset"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Contains(refused.err, "needs the administrator level")) << refused.err;
    EXPECT_EQ(Revision(), "1.20");  // refused before anything was sent
    scanner_.UseKey("EGRET");

    const CtlRun run = Run({"--json", "firmware", "load", "--yes", good_.string(), "--reset"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto result = run.Json();
    EXPECT_EQ(result["bytes_written"], 196608);
    EXPECT_EQ(result["bytes_compared"], 196608);
    EXPECT_EQ(result["blocks"].size(), 3u);
    EXPECT_EQ(result["revision"], "1.20");
    EXPECT_EQ(result["boot_mode"], false);

    // Without --reset it stays in the boot program until reset.
    const CtlRun plain = Run({"firmware", "load", "--yes", good_.string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(Contains(plain.out, "196608 bytes written, 196608 bytes compared.")) << plain.out;
    EXPECT_EQ(Revision(), "B1.0");
}

// Nothing writes flash without a yes: a person at a terminal is told which scanner, file
// and blocks and is asked; a script says --yes; without either the load is bad usage.
TEST_F(CtlFirmware, LoadAsksBeforeWritingAndSaysEachPhaseOnce) {
    const CtlRun unasked = Run({"firmware", "load", good_.string()});
    EXPECT_EQ(unasked.status, 2);
    EXPECT_TRUE(Contains(unasked.err, "give --yes")) << unasked.err;
    EXPECT_EQ(Revision(), "1.20");

    const std::string serial = Run({"--json", "identify"}).Json()["serial"];
    std::vector<std::string> asked;
    environment_.stdinIsTerminal = true;
    for (const auto& [answer, loads] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {std::nullopt, false}, {"", false}, {"n", false}, {"y", true}}) {
        environment_.askLine = [answer] { return answer; };
        const CtlRun run = Run({"firmware", "load", good_.string()});
        SCOPED_TRACE(answer.value_or("(end of input)"));
        EXPECT_EQ(run.status, loads ? 0 : 1) << run.err;
        for (const std::string& said :
             {"Serial number:  " + serial + "\n", "Firmware file:  " + good_.string() + "\n",
              std::string("  10000000h  65536 bytes\n  10010000h  65536 bytes\n"
                          "  10020000h  65536 bytes\n"),
              std::string("Write 196608 bytes into this scanner's flash? [y/N] ")}) {
            EXPECT_TRUE(Contains(run.err, said)) << said << "\n" << run.err;
        }
        EXPECT_EQ(Revision(), loads ? "B1.0" : "1.20");
        if (loads) {
            // Into a log each phase is one plain line, however many pieces it writes.
            EXPECT_TRUE(Contains(run.err,
                                 "Switching to the boot program: waiting for the restart\n"
                                 "Writing the flash: erasing block 10000000h\n"
                                 "Verifying the flash\n"
                                 "Letting the flash settle\n"))
                << run.err;
            EXPECT_FALSE(Contains(run.err, "\r")) << run.err;
        }
    }
}

TEST_F(CtlFirmware, FailuresExitWithOneAndLeaveARecoverableScanner) {
    const auto cut = scanner_.Folder() / "cut.mot";
    const std::string text = firmware_test::ReadText(good_);
    firmware_test::WriteText(cut, text.substr(0, text.size() / 3));

    // A missing file is said plainly and an empty one as empty.
    const auto empty = scanner_.Folder() / "empty.mot";
    firmware_test::WriteText(empty, "");
    struct Case {
        std::filesystem::path file;
        const char* says;
    };
    for (const Case& c : {Case{scanner_.Folder() / "none.mot", "none.mot: the file does not exist"},
                          Case{empty, "empty.mot: the file is empty"}}) {
        for (const char* command : {"check", "load"}) {
            std::vector<std::string> args = {"firmware", command, c.file.string()};
            if (std::string(command) == "load") {
                args.push_back("--yes");
            }
            const CtlRun run = Run(args);
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(Contains(run.err, c.says)) << command << ": " << run.err;
        }
        if (c.file != empty) {
            EXPECT_EQ(Revision(), "1.20");  // not even switched to the boot program
        }
    }

    // A bad file is found before the scanner is switched to its boot program.
    const CtlRun bad = Run({"firmware", "load", "--yes", cut.string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(Contains(bad.err, "cut.mot, line ")) << bad.err;
    EXPECT_TRUE(Contains(bad.err, "no end record")) << bad.err;
    EXPECT_TRUE(Contains(bad.err, "The scanner was not touched.")) << bad.err;
    EXPECT_EQ(Revision(), "1.20");

    const CtlRun check = Run({"firmware", "check", cut.string()});
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(Contains(check.err, "no end record")) << check.err;

    scanner_.UseKey("EGRET");
    const CtlRun again = Run({"--json", "firmware", "load", "--yes", good_.string(), "--reset"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.Json()["revision"], "1.20");
}

// Files that a load cannot use are refused before the scanner is switched to its boot
// program: nothing for the flash (every record outside the blocks, or one that runs past the
// last address) would otherwise be "0 bytes written" with the scanner left in its boot program.
TEST_F(CtlFirmware, FilesWithNothingForTheFlashAreRefusedBeforeTheBootSwitch) {
    struct Case {
        const char* name;
        std::string text;  // empty: a folder
        const char* error;
    };
    const Case cases[] = {
        {"outside.mot", S3(0x50000000, {1, 2, 3, 4}) + S3(0x00000010, {5, 6}) + kEnd,
         "holds no data inside the scanner's flash"},
        {"wraps.mot", S3(0xFFFFFFFC, {1, 2, 3, 4, 5, 6, 7, 8}) + kEnd,
         "runs past address FFFFFFFFh"},
        {"folder.mot", "", ""},  // what the reader says of a folder is its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = scanner_.Folder() / c.name;
        if (c.text.empty()) {
            std::filesystem::create_directory(file);
        } else {
            firmware_test::WriteText(file, c.text);
        }
        const CtlRun run = Run({"firmware", "load", "--yes", file.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Contains(run.err, c.error)) << run.err;
        EXPECT_TRUE(Contains(run.err, "The scanner was not touched.")) << run.err;
        EXPECT_FALSE(Contains(run.out, "bytes written")) << run.out;
        EXPECT_EQ(Revision(), "1.20");
    }
}

// Addresses that two records both set count once in the file's data total.
TEST_F(CtlFirmware, CheckCountsOverlappingDataOnce) {
    const auto file = scanner_.Folder() / "overlap.mot";
    firmware_test::WriteText(file, S3(0x10000000, std::vector<int>(16, 0x11)) +
                                       S3(0x10000008, std::vector<int>(16, 0x22)) + kEnd);
    const CtlRun run = Run({"--json", "firmware", "check", file.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Json()["data_length"], 24);
    EXPECT_EQ(run.Json()["blocks"][0]["data_bytes"], 24);
}

// A load whose image the boot program does not start leaves no runnable firmware: with
// --reset that is found, said with the way back, and fails.
TEST_F(CtlFirmware, AResetThatEndsInTheBootProgramIsAFailure) {
    scanner_.UseKey("EGRET");
    const auto headless = scanner_.Folder() / "headless.mot";
    MakeSRecordFile(headless, {{0x10000000, Pattern(0x800, 9)}}, 4, 32);
    const CtlRun run = Run({"firmware", "load", "--yes", headless.string(), "--reset"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(Contains(run.err, "still in its boot program")) << run.err;
    EXPECT_TRUE(Contains(run.err, "Load a firmware file")) << run.err;
    EXPECT_FALSE(Contains(run.out, "back in its boot program")) << run.out;
    EXPECT_EQ(Revision(), "B1.0");

    const CtlRun again = Run({"--json", "firmware", "load", "--yes", good_.string(), "--reset"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.Json()["revision"], "1.20");
}

}  // namespace
