#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "CtlRunner.h"

namespace {

using nlohmann::json;

const char* const kPaperOnTray = R"({"operator": [{"at": 0, "action": "paperOnTray"}]})";

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t FileCount(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

// Every command that writes a file goes through one writer: a device stays a device, a link
// stays a link, a folder is refused.
TEST(CtlOutputFiles, DevicesLinksAndFoldersKeepWhatTheyAre) {
    CtlSimScanner scanner;
    scanner.UseKey("EGRET");  // memory access needs the level
    const auto folder = scanner.Folder();

    const CtlRun toNull = scanner.Run({"flash", "read", "10000000", "2048", "/dev/null"});
    EXPECT_EQ(toNull.status, 0) << toNull.err;
    struct stat info {};
    ASSERT_EQ(::lstat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));

    std::filesystem::create_directory(folder / "dumps");
    std::filesystem::create_symlink("dumps/ram.dat", folder / "latest.dat");
    const CtlRun viaLink =
        scanner.Run({"mem", "save", "20000000", "20000100", (folder / "latest.dat").string()});
    EXPECT_EQ(viaLink.status, 0) << viaLink.err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "latest.dat"));
    EXPECT_EQ(Contents(folder / "dumps" / "ram.dat"), std::string(256, '\0'));

    const CtlRun toFolder =
        scanner.Run({"flash", "read", "10000000", "16", (folder / "dumps").string()});
    EXPECT_EQ(toFolder.status, 1);
    EXPECT_TRUE(Contains(toFolder.err, "it is a folder")) << toFolder.err;
    EXPECT_EQ(FileCount(folder / "dumps"), 1u);
}

TEST(CtlOutputFiles, MemorySavesAreLimitedAndMakeAFolderNamedWithASlash) {
    CtlSimScanner scanner;
    scanner.UseKey("EGRET");  // memory access needs the level
    const auto folder = scanner.Folder();
    const CtlRun huge = scanner.Run({"mem", "save", "0", "FFFFFFFF", folder.string()});
    EXPECT_EQ(huge.status, 2);
    EXPECT_TRUE(Contains(huge.err, "16 MiB")) << huge.err;
    const CtlRun limit = scanner.Run({"mem", "save", "0", "1000001", folder.string()});
    EXPECT_EQ(limit.status, 2);

    const CtlRun dumps = scanner.Run(
        {"--json", "mem", "save", "20000000", "20000020", (folder / "new").string() + "/"});
    ASSERT_EQ(dumps.status, 0) << dumps.err;
    EXPECT_EQ(Contents(folder / "new" / "20000000_20000020.dat"), std::string(32, '\0'));
}

// Paths are bytes, and the scanner may send any bytes as its serial number: JSON output
// replaces what is not UTF-8 and never fails for it.
TEST(CtlJsonText, BytesThatAreNotUtf8AreReplacedNotFatal) {
    CtlSimScanner scanner;
    const auto folder = scanner.Folder();
    const std::string name = "out\xff.bin";

    const CtlRun saved =
        scanner.Run({"--json", "flash", "read", "10000000", "16", (folder / name).string()});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.Json()["file"], (folder / "out\xEF\xBF\xBD.bin").string());
    EXPECT_EQ(Contents(folder / name).size(), 16u);

    const CtlRun failed = scanner.Run(
        {"--json", "flash", "read", "10000000", "16", (folder / "no\xfe" / name).string()});
    EXPECT_EQ(failed.status, 1);
    ASSERT_NO_THROW(failed.Json()) << failed.out;
    EXPECT_TRUE(Contains(failed.Json()["error"]["message"], "no\xEF\xBF\xBD"));

    // A state folder and a configuration file with such names.
    const auto oddState = folder / "state\xff";
    const auto oddConfig = folder / "sim\xff.json";
    std::ofstream(oddConfig) << "{}";
    const CtlRun odd = RunCtl({"--json", "--device", "sim", "--sim-state", oddState.string(),
                               "--sim-config", oddConfig.string(), "identify"});
    ASSERT_EQ(odd.status, 0) << odd.err;
    ASSERT_NO_THROW(odd.Json()) << odd.out;

    // A serial number field holding a byte FFh, as a damaged or foreign scanner may have.
    const auto stateFile = oddState / "state.json";
    json state = json::parse(Contents(stateFile));
    std::string serviceData = state["serviceData"];
    const std::size_t serialHex = 108 * 2;
    const std::size_t spaced = serviceData.find(' ') != std::string::npos ? 3 : 2;
    serviceData.replace(serialHex / 2 * spaced, 2, "FF");
    state["serviceData"] = serviceData;
    std::ofstream(stateFile, std::ios::trunc) << state.dump(2);
    for (const char* command : {"serial", "identify"}) {
        const CtlRun run =
            RunCtl({"--json", "--device", "sim", "--sim-state", oddState.string(), command});
        ASSERT_EQ(run.status, 0) << command << run.err;
        EXPECT_EQ(run.Json()["serial"].get<std::string>().rfind("\xEF\xBF\xBD", 0), 0u) << run.out;
    }
}

int TotalCount(const CtlSimScanner& scanner) {
    const CtlRun run = scanner.Run({"--json", "counters"});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.Json()["total_count"].get<int>();
}

// A path that cannot be written must not cost a sheet, and a duplex scan gives both files
// or neither.
TEST(CtlOutputFiles, ScanChecksItsFilesBeforeTheSheetMoves) {
    CtlSimScanner scanner(kPaperOnTray);
    const auto folder = scanner.Folder();
    std::filesystem::create_directory(folder / "sheet_back.bmp");
    const int before = TotalCount(scanner);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"scan", "--out", (folder / "missing" / "page.bmp").string()}, 1, "page.bmp"},
        {{"scan", "--duplex", "--out", (folder / "sheet.bmp").string()}, 1, "it is a folder"},
        {{"scan", "--out", (folder / "page.png").string()}, 2, "writes .bmp files"},
        {{"scan", "raw", "--out", (folder / "raw.bmp").string()}, 2, ".tif"},
    };
    for (const auto& c : cases) {
        const CtlRun run = scanner.Run(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.back() << run.err;
        EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "sheet_front.bmp"));
    EXPECT_EQ(TotalCount(scanner), before);

    const CtlRun good = scanner.Run({"scan", "--out", (folder / "page.BMP").string()});
    ASSERT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(TotalCount(scanner), before + 1);
}

TEST(CtlUsage, SmallDefectsOfTheCommandLine) {
    TestPaths::ScopedTempDir folder;
    CCtlEnvironment badDevice;
    badDevice.deviceVariable = "bogus";
    struct Case {
        std::vector<std::string> args;
        CCtlEnvironment environment;
        int status;
        const char* shown;  // in standard output and standard error together
    };
    const Case cases[] = {
        {{"--bogus", "identify"}, {}, 2, "unknown option '--bogus'"},
        {{"--help"}, badDevice, 0, "Usage: hxd118ctl"},
        {{"identify"}, badDevice, 2, "HXD118_DEVICE"},
        {{"--device", "sim", "mem", "read", ""}, {}, 2, "invalid ADDR ''"},
        {{"--device", "sim", "raw", "3C 00 20 00 00 00 00 00 01 00", "--out",
          folder.Path().string()},
         {},
         2,
         "is a folder"},
        {{"scan", "--help"}, {}, 0, "[--length LINES] --out FILE.bmp\n"},
        {{"--device", "sim", "scan"}, {}, 2, "scan needs --out FILE.bmp"},
    };
    for (const auto& c : cases) {
        const CtlRun run = RunCtl(c.args, c.environment);
        EXPECT_EQ(run.status, c.status) << c.args.front() << '\n' << run.out << run.err;
        EXPECT_TRUE(Contains(run.out + run.err, c.shown)) << run.out << run.err;
    }
}

// After the scanner's own text, what the command line knows: the address range, a
// write-protected block, the boot program.
TEST(CtlMessages, FailuresSayWhatTheTechnicianCanDo) {
    CtlSimScanner scanner;
    scanner.UseKey("EGRET");  // memory access needs the level
    struct Case {
        std::vector<std::string> args;
        const char* scannerText;
        const char* hint;
    };
    const Case cases[] = {
        {{"flash", "read", "50000000", "16", (scanner.Folder() / "f.bin").string()},
         "Invalid cdb",
         "flash 50000000h-5000000Fh; the flash blocks lie in 00004000h-"},
        {{"mem", "write", "50000000", "1"}, "Invalid cdb", "address: memory 50000000h."},
        {{"raw", "2C 00 10 06 00 00 00 00 00 00"}, "Unknown error.", "write-protected"},
        // Into the boot program at once, where the service data is unknown.
        {{"raw", "FF 00 66 00 00 00 00 00 00 00"}, nullptr, nullptr},
        {{"counters"}, "Invalid operation code", "runs its boot program"},
    };
    for (const auto& c : cases) {
        const CtlRun run = scanner.Run(c.args);
        if (c.hint == nullptr) {
            EXPECT_EQ(run.status, 0) << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err.rfind(c.scannerText, 0), 0u) << run.err;
        EXPECT_TRUE(Contains(run.err, c.hint)) << run.err;
        const CtlRun json = scanner.Run([&] {
            std::vector<std::string> args = c.args;
            args.insert(args.begin(), "--json");
            return args;
        }());
        EXPECT_TRUE(Contains(json.Json()["error"]["hint"], c.hint)) << json.out;
    }
}

// A scanner that drops off the bus or sends fewer bytes than asked gives no sense that
// names the failure; every command then says what happened to which command, not just
// "Unknown error.".
TEST(CtlMessages, ALostOrShortAnswerSaysWhatHappened) {
    struct Case {
        const char* fault;
        std::vector<std::string> args;
        const char* says;
    };
    // The disconnect comes after the identification, before the command's first command;
    // the scanner stays off the bus for the reset delay.
    const char* const lost = R"({"kind": "disconnect", "at": 6})";
    const Case cases[] = {
        {lost, {"counters"}, "did not answer"},
        {lost, {"serial"}, "did not answer"},
        {lost, {"mem", "read", "20000000", "4"}, "did not answer"},
        {lost, {"flash", "read", "10000000", "16", "f.bin"}, "did not answer"},
        {R"({"kind": "shortRead", "command": "28/8C", "bytes": 10})",
         {"counters"},
         "sent 10 of 128 bytes"},
        {R"({"kind": "shortRead", "command": "28/8C", "bytes": 10})",
         {"serial"},
         "sent 10 of 128 bytes"},
        {R"({"kind": "shortRead", "command": "3B", "bytes": 1})",
         {"mem", "read", "20000000", "4"},
         "sent 1 of 4 bytes"},
        {R"({"kind": "shortRead", "command": "2E", "bytes": 3})",
         {"flash", "read", "10000000", "16", "f.bin"},
         "sent 3 of 16 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " " + c.args.front());
        CtlSimScanner scanner(std::string(R"({"resetDelayMs": 60000, "faults": [)") + c.fault +
                              "]}");
        scanner.UseKey("EGRET");
        std::vector<std::string> args = c.args;
        if (args.back() == "f.bin") {
            args.back() = (scanner.Folder() / "f.bin").string();
        }
        const CtlRun run = scanner.Run(args);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
        EXPECT_NE(run.err, "Unknown error.\n");
    }

    // Lost while it was being identified: gone, not running its boot program.
    CtlSimScanner scanner(
        R"({"resetDelayMs": 60000, "faults": [{"kind": "disconnect", "at": 3}]})");
    const CtlRun identify = scanner.Run({"identify"});
    EXPECT_EQ(identify.status, 1) << identify.out;
    EXPECT_TRUE(Contains(identify.err, "did not answer 12h (inquiry)")) << identify.err;
}

// A scanner may put any bytes in its texts; in text output they must not split a line or
// reach the terminal as control sequences. JSON escapes them by itself.
TEST(CtlMessages, ControlCharactersFromTheScannerAreShownEscaped) {
    CtlSimScanner scanner(R"({"serial": "SER\nIAL\r1",
        "components": [{"name": "MA\u001b[2JIN", "version": "1.2\t0"}]})");
    struct Case {
        std::vector<std::string> args;
        const char* shows;
    };
    const Case cases[] = {
        {{"serial"}, "Serial number: SER\\nIAL\\r1\n"},
        {{"identify"}, "Serial number:  SER\\nIAL\\r1\n"},
        {{"versions"}, "MA\\x1B[2JIN       1.2\\t0\n"},
    };
    for (const Case& c : cases) {
        const CtlRun run = scanner.Run(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(Contains(run.out, c.shows)) << run.out;
        EXPECT_FALSE(Contains(run.out, "\x1b")) << run.out;
        EXPECT_FALSE(Contains(run.out, "\r")) << run.out;
    }
    const CtlRun json = scanner.Run({"--json", "serial"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << json.out;
    EXPECT_EQ(json.Json()["serial"], "SER\nIAL\r1");
}

}  // namespace
