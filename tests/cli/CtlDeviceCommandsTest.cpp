/*
 * Tests the hxd118ctl device commands (identify, versions, errorlog, counters, serial, reset)
 * against a simulated scanner, plus usage and help checks and the errors for a missing, busy or
 * damaged scanner. Each test builds a CtlSimScanner from a JSON config, which can inject faults,
 * and reads the exit status, stdout and stderr of a run. The tests rely on one exit-status rule: 0
 * for success, 1 for a command error, 2 for bad usage. Usage errors are refused before the scanner
 * is reached, and a failed command writes nothing to stdout. Runs against the same CtlSimScanner
 * share its state folder, so a value set by one run is read back by later ones.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "CtlRunner.h"
#include "device/IWaitClock.h"
#include "sim/CSimScanner.h"
#include "support/FastWaitClock.h"

namespace {

using nlohmann::json;

// The tests read the counter under key "4" back as total_count (4321) and the one under "28" as
// second_count (17). The second error-log entry has no time, so the listings show "No Time" for
// it.
const char* const kConfig = R"({
  "serial": "CLI-TEST-01",
  "counters": {"4": 4321, "28": 17, "32": 5},
  "components": [{"name": "MAIN", "version": "1.20"}, {"name": "DFD SUB", "version": "0.52"}],
  "errorLog": [
    {"time": "2016-07-05 09:03:41", "code": "E020"},
    {"code": "U001"},
    {"time": "2020-01-02 03:04:05", "code": "J003"}
  ],
  "resetDelayMs": 20
})";

// Text and JSON output are checked against the same simulated scanner, which reports itself as
// simulated in both forms.
TEST(CtlIdentify, TextAndJsonNameTheSimulatedScanner) {
    CtlSimScanner scanner(kConfig);
    const CtlRun text = scanner.Run({"identify"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(Contains(text.out, "SIMULATED")) << text.out;
    EXPECT_TRUE(Contains(text.out, "CLI-TEST-01")) << text.out;
    EXPECT_TRUE(Contains(text.out, "HXD-118")) << text.out;

    const CtlRun run = scanner.Run({"--json", "identify"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json result = run.Json();
    EXPECT_EQ(result["format"], 1);
    EXPECT_EQ(result["vendor"], "NORVEL");
    EXPECT_EQ(result["product"], "HXD-118");
    EXPECT_EQ(result["model"], "HXD-118");
    EXPECT_EQ(result["boot_mode"], false);
    EXPECT_EQ(result["serial"], "CLI-TEST-01");
    EXPECT_EQ(result["total_count"], 4321);
    EXPECT_EQ(result["simulated"], true);
    // Only the length of the identification string is fixed here, not its content.
    EXPECT_EQ(result["identification"].get<std::string>().size(), 28u);
    // These fields are only checked to be strings, so their values may change without breaking the
    // test.
    for (const char* key : {"revision", "device_name", "transport"}) {
        EXPECT_TRUE(result[key].is_string()) << key;
    }
}

TEST(CtlVersionsAndErrorLog, ListWhatTheScannerReports) {
    CtlSimScanner scanner(kConfig);
    const json versions = scanner.Run({"--json", "versions"}).Json();
    EXPECT_EQ(versions["components"], json::parse(R"([{"device": "MAIN", "version": "1.20"},
                              {"device": "DFD SUB", "version": "0.52"}])"));

    const CtlRun log = scanner.Run({"--json", "errorlog", "3"});
    ASSERT_EQ(log.status, 0) << log.err;
    // Times come back with slashes instead of dashes, and the record without a time gets "No
    // Time". For example, "2016-07-05 09:03:41" becomes "2016/07/05 09:03:41".
    EXPECT_EQ(log.Json()["records"], json::parse(R"([
        {"time": "2016/07/05 09:03:41", "code": "E020"},
        {"time": "No Time", "code": "U001"},
        {"time": "2020/01/02 03:04:05", "code": "J003"}])"));

    // The default count asks for more records than the scanner holds: only real ones show.
    const CtlRun byDefault = scanner.Run({"--json", "errorlog"});
    ASSERT_EQ(byDefault.status, 0) << byDefault.err;
    EXPECT_EQ(byDefault.Json()["records"], log.Json()["records"]);

    // A count below the number of stored records cuts the list: asking for 2 of the 3 returns 2.
    const CtlRun two = scanner.Run({"--json", "errorlog", "2"});
    EXPECT_EQ(two.Json()["records"].size(), 2u);
    const CtlRun text = scanner.Run({"errorlog", "3"});
    // In text mode the code comes first, padded with spaces, and the time follows it.
    EXPECT_TRUE(Contains(text.out, "U001        No Time")) << text.out;
}

// The device check window ends its list at the first failing index and shows what it has;
// the command line must not pass a failed read off as a shorter list.
TEST(CtlVersionsAndErrorLog, AFailedReadIsACommandErrorNotAShorterList) {
    // Each case pairs an injected fault with the command it breaks and a fragment expected on
    // stderr. The component index in the message is zero-based and one less than the fault's use
    // value, so use 2 names component 1 and use 3 names component 2.
    struct Case {
        const char* fault;
        const char* command;
        const char* message;
    };
    const Case cases[] = {
        {R"({"kind": "sense", "command": "FF/CF", "use": 2, "sense": [3, "80", 1]})", "versions",
         "Scanner cover is open. - reading component 1 failed"},
        {R"({"kind": "hardwareError", "command": "FF/CF", "code": "0E20"})", "versions",
         "Scanner hardware problem. - Main Motor Error, reading component 0 failed"},
        {R"({"kind": "shortRead", "command": "FF/CF", "use": 3, "bytes": 10})", "versions",
         "reading component 2 failed"},
        // Two and a half records: the rest of the log was lost on the way.
        {R"({"kind": "shortRead", "command": "FD", "bytes": 30})", "errorlog",
         "the error log transfer ended inside a record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Three components and three log entries make sure a failure part-way through would
        // otherwise look like a shorter but valid list. The fault text is spliced straight into
        // the faults array.
        CtlSimScanner scanner(std::string(R"({"components": [{"name": "MAIN", "version": "1.20"},
            {"name": "DFD SUB", "version": "0.52"}, {"name": "FPGA", "version": "2.03"}],
            "errorLog": [{"code": "E020"}, {"code": "U001"}, {"code": "J003"}],
            "faults": [)") + c.fault +
                              "]}");
        const CtlRun text = scanner.Run({c.command});
        // A failed read exits with 1 and leaves stdout empty, so no partial list is printed.
        EXPECT_EQ(text.status, 1) << text.out;
        EXPECT_TRUE(Contains(text.err, c.message)) << text.err;
        EXPECT_TRUE(text.out.empty()) << text.out;
    }

    // The boot program answers no component reads.
    CtlSimScanner scanner(R"({"resetDelayMs": 20})");
    scanner.UseKey("EGRET");  // raw is the factory or administrator level's
    ASSERT_EQ(scanner.Run({"raw", "FF 00 66 00 00 00 00 00 00 00"}).status, 0);
    // The sleep of 100 ms is five times the configured resetDelayMs of 20, so the scanner has
    // settled before versions is asked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const CtlRun boot = scanner.Run({"--json", "versions"});
    EXPECT_EQ(boot.status, 1) << boot.out;
    EXPECT_TRUE(Contains(boot.err, "the scanner runs its boot program")) << boot.err;
}

TEST(CtlCounters, SetAndClearChangeOnlyTheirFieldsAndPersist) {
    CtlSimScanner scanner(kConfig);
    const CtlRun shown = scanner.Run({"--json", "counters"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.Json()["total_count"], 4321);
    EXPECT_EQ(shown.Json()["second_count"], 17);

    // 4294967295 is the largest value set-total takes; the usage test shows that 4294967296 is
    // refused with status 2.
    EXPECT_EQ(scanner.Run({"counters", "set-total", "4294967295"}).status, 0);
    EXPECT_EQ(scanner.Run({"--json", "counters"}).Json()["total_count"], 4294967295u);
    // Setting the total leaves second_count at its configured 17.
    EXPECT_EQ(scanner.Run({"--json", "counters"}).Json()["second_count"], 17);

    scanner.UseKey("EGRET");
    // The JSON answer of set-second carries both counters, which shows that the earlier set-total
    // survived in the state folder.
    const json second = scanner.Run({"--json", "counters", "set-second", "99"}).Json();
    EXPECT_EQ(second["second_count"], 99);
    EXPECT_EQ(second["total_count"], 4294967295u);

    scanner.UseKey("WARBLER");
    const json cleared = scanner.Run({"--json", "counters", "clear"}).Json();
    EXPECT_EQ(cleared["total_count"], 0);
    EXPECT_EQ(cleared["second_count"], 0);
    // Clearing the counters leaves the serial number untouched.
    EXPECT_EQ(scanner.Run({"--json", "serial"}).Json()["serial"], "CLI-TEST-01");
}

TEST(CtlSerial, SetStoresUpToFifteenPrintableCharacters) {
    CtlSimScanner scanner(kConfig);
    // Exactly fifteen characters is the longest text that is accepted.
    const CtlRun exact = scanner.Run({"--json", "serial", "set", "ABCDEFGHIJKLMNO"});
    ASSERT_EQ(exact.status, 0) << exact.err;
    EXPECT_EQ(exact.Json()["serial"], "ABCDEFGHIJKLMNO");
    EXPECT_TRUE(exact.err.empty());
    // The "--" ends option parsing, so a text that starts with '-' is taken as the serial; spaces,
    // '/' and '~' count as printable ASCII.
    EXPECT_EQ(scanner.Run({"--json", "serial", "set", "--", "-X1 /~"}).Json()["serial"], "-X1 /~");
    // The counters stay as they were.
    EXPECT_EQ(scanner.Run({"--json", "counters"}).Json()["total_count"], 4321);
}

// The field holds 15 bytes: a longer text, or one that is not printable ASCII, would be cut
// inside a character or carry control characters into every listing that shows it.
TEST(CtlSerial, SetRefusesWhatTheFieldCannotHoldAndLeavesTheNumber) {
    CtlSimScanner scanner(kConfig);
    // The refused texts cover length, multibyte UTF-8, newline, tab, DEL and a lone 0xFF byte.
    const std::string refused[] = {
        "ABCDEFGHIJKLMNOP",          // 16 characters
        "ABCDEFGHIJKLMN\xC3\xA4",    // 14 characters and a two-byte one
        "\xC3\xA4\xC3\xA4\xC3\xA4",  // six bytes, three characters, none ASCII
        "AB\nCD",
        "AB\tCD",
        "AB\x7F",
        "\xFF",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        const CtlRun run = scanner.Run({"--json", "serial", "set", "--", text});
        // Each refusal is a usage error with status 2, and the message names the rule.
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(Contains(run.err, "printable ASCII")) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // After all the refusals the serial number is still the configured one.
    EXPECT_EQ(scanner.Run({"--json", "serial"}).Json()["serial"], "CLI-TEST-01");
}

TEST(CtlReset, ResetsWaitsForTheScannerAndIdentifiesItAgain) {
    CtlSimScanner scanner(kConfig);
    FastWaitClock clock;
    CCtlEnvironment environment;
    // The reset's wait runs on the clock given in environment.waitClock.
    environment.waitClock = &clock;
    const CtlRun run = scanner.Run({"--json", "reset"}, environment);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Json()["serial"], "CLI-TEST-01");
    EXPECT_EQ(run.Json()["boot_mode"], false);
    // A log says once what the tool waits for.
    EXPECT_EQ(run.err,
              "Resetting the scanner and waiting for it to come back (at most 120 s)...\n");

    // On a terminal the wait of up to two minutes shows how long it has run, once a second.
    environment.stderrIsTerminal = true;
    const CtlRun shown = scanner.Run({"reset"}, environment);
    ASSERT_EQ(shown.status, 0) << shown.err;
    // Each progress update starts with a carriage return and ends with the ANSI
    // erase-to-end-of-line sequence and another carriage return, so the next update overwrites it
    // in place.
    EXPECT_TRUE(Contains(shown.err, "\rWaiting for the scanner: 1 s (at most 120 s)\x1b[K\r"))
        << shown.err;
    // The progress output ends with a newline so later output starts on a fresh line.
    EXPECT_EQ(shown.err.back(), '\n');
}

// The cases include numbers outside the unsigned 32-bit range ("-1", "4294967296"), missing
// arguments, unknown subcommands, an error log count of 0, and raw with both --in and --out. Each
// must exit with 2, print nothing on stdout and point to --help.
TEST(CtlUsage, BadArgumentsOfCommandsExitWithTwoBeforeTouchingTheScanner) {
    CtlSimScanner scanner(kConfig);
    const std::vector<std::vector<std::string>> cases = {
        {"counters", "set-total", "abc"},
        {"counters", "set-total", "-1"},
        {"counters", "set-total", "4294967296"},
        {"counters", "set-total"},
        {"counters", "reset"},
        {"serial", "set"},
        {"errorlog", "0"},
        {"mem", "read", "0x10"},
        {"mem", "read", "10", "3"},
        {"mem", "write", "10"},
        {"mem", "save", "10", "zz"},
        {"mem"},
        {"mem", "dump"},
        {"flash", "read", "100F8000", "0", "out.bin"},
        {"raw", "12", "00"},
        {"raw", "12 00 00 00 24 00", "--in", "36", "--out", "00"},
        {"raw", "12 00 00 00 24 00", "--in", "many"},
    };
    for (const auto& args : cases) {
        const CtlRun run = scanner.Run(args);
        std::string line;
        for (const auto& a : args) line += a + " ";
        EXPECT_EQ(run.status, 2) << line << run.err;
        EXPECT_TRUE(run.out.empty()) << line << run.out;
        EXPECT_TRUE(Contains(run.err, "--help")) << line << run.err;
    }
}

// RunCtl is used without a simulated scanner, so each help text must come out with status 0 and no
// device at all.
TEST(CtlHelp, EveryCommandHasItsOwnHelp) {
    for (const char* command :
         {"identify", "versions", "errorlog", "counters", "serial", "sensors", "raw", "reset"}) {
        const CtlRun run = RunCtl({command, "--help"});
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_TRUE(Contains(run.out, std::string("Usage: hxd118ctl ") + command)) << run.out;
    }
    const CtlRun group = RunCtl({"mem", "--help"});
    EXPECT_EQ(group.status, 0);
    EXPECT_TRUE(Contains(group.out, "mem save")) << group.out;
    // "help COMMAND SUBCOMMAND" reaches the help text of a single subcommand.
    EXPECT_TRUE(Contains(RunCtl({"help", "counters", "set-total"}).out, "counters set-total N"));
}

TEST(CtlErrors, NoScannerIsACommandErrorNotASilentSimulator) {
    // This machine has no HXD-118 on USB or SCSI generic.
    // The desktop tool's text first, then where the command line looked and what else
    // to try.
    for (const char* device : {"sti", "aspi"}) {
        const CtlRun run = RunCtl({"--device", device, "identify"});
        EXPECT_EQ(run.status, 1);
        // rfind with start position 0 checks that stderr begins with this text.
        EXPECT_EQ(run.err.rfind("No Devices Found.\nSearched: ", 0), 0u) << run.err;
        // The searched list depends on --device: sti names USB still-image devices, aspi names
        // SCSI generic devices.
        EXPECT_TRUE(Contains(run.err, device == std::string("sti") ? "USB still-image devices"
                                                                   : "SCSI generic devices"))
            << run.err;
        EXPECT_TRUE(Contains(run.err, "--device sim tries the simulated scanner")) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

TEST(CtlErrors, ACommandErrorExitsWithOneAndTheDesktopMessage) {
    // The fault in the counters command reports an open cover; the fault in the error-log command
    // reports a hardware error with code 0E20.
    CtlSimScanner scanner(R"({
      "faults": [
        {"kind": "sense", "command": "28/8C", "sense": [3, "0x80", 1], "use": 1, "times": 1000},
        {"kind": "hardwareError", "command": "FD", "code": "0x0E20", "times": 1000}
      ]
    })");
    const CtlRun counters = scanner.Run({"counters"});
    EXPECT_EQ(counters.status, 1);
    // In text mode stderr holds only the desktop tool's message and a newline.
    EXPECT_EQ(counters.err, "Scanner cover is open.\n");
    EXPECT_TRUE(counters.out.empty());

    const CtlRun json = scanner.Run({"--json", "errorlog"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, "Scanner hardware problem. - Main Motor Error\n");
    // In JSON mode the message goes both to stderr and into an error object on stdout; sense_key 4
    // is the SCSI hardware-error key.
    EXPECT_EQ(json.Json()["error"]["message"], "Scanner hardware problem. - Main Motor Error");
    EXPECT_EQ(json.Json()["error"]["sense_key"], 4);
}

// Another process (here: another simulator instance) holds the scanner: after the short
// configured wait the command says so and names the holder, instead of "No Devices Found.".
TEST(CtlErrors, ABusySimulatedScannerSaysWhoHoldsIt) {
    // The lockWaitMs of 200 keeps the wait for the busy lock short, and the timing check allows up
    // to 20 s.
    CtlSimScanner scanner(R"({"lockWaitMs": 200})");
    // The first run creates the state folder and its lock file, which the holder then locks.
    ASSERT_EQ(scanner.Run({"counters"}).status, 0);
    CSimScanner holder(scanner.Folder() / "state");
    // The holder locks from inside this test process, so the message must name getpid().
    ASSERT_TRUE(holder.TryLock());
    const auto start = std::chrono::steady_clock::now();
    const CtlRun busy = scanner.Run({"counters"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(busy.status, 1);
    EXPECT_EQ(busy.err, "The simulated scanner is busy: process " + std::to_string(::getpid()) +
                            " is using it (state folder " + (scanner.Folder() / "state").string() +
                            ").\n");
    holder.Unlock();
    EXPECT_EQ(scanner.Run({"counters"}).status, 0);

    // A holder that has not noted its process id in the lock file is busy all the same.
    const int fd = ::open((scanner.Folder() / "state" / "lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const CtlRun unnamed = scanner.Run({"counters"});
    ::close(fd);
    EXPECT_EQ(unnamed.status, 1);
    EXPECT_EQ(unnamed.err,
              "The simulated scanner is busy: another process is using it (state "
              "folder " +
                  (scanner.Folder() / "state").string() + ").\n");
}

// A state folder that cannot be used says why at once rather than after a minute's wait.
TEST(CtlErrors, AnUnusableStateFolderSaysWhyAtOnce) {
    CtlSimScanner lockIsAFolder;
    // Creating a folder where the lock file belongs makes the state folder unusable straight away,
    // with no wait for the lock.
    std::filesystem::create_directories(lockIsAFolder.Folder() / "state" / "lock");
    const CtlRun run = lockIsAFolder.Run({"counters"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "cannot be used")) << run.err;
    EXPECT_TRUE(Contains(run.err, "lock")) << run.err;

    CtlSimScanner cutFlash;
    // The first run creates the state files, and one of them is then overwritten with 100 bytes of
    // 0xFF.
    ASSERT_EQ(cutFlash.Run({"counters"}).status, 0);
    std::ofstream(cutFlash.Folder() / "state" / "flash-01.bin") << std::string(100, '\xFF');
    const CtlRun damaged = cutFlash.Run({"counters"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_TRUE(Contains(damaged.err, "flash-01.bin is damaged")) << damaged.err;

    // An empty folder name would silently be the shared default folder.
    for (const char* option : {"--sim-state", "--sim-config"}) {
        // An empty value for either option is a usage error with status 2, and the message names
        // the option.
        const CtlRun empty = RunCtl({"--device", "sim", option, "", "counters"});
        EXPECT_EQ(empty.status, 2) << option;
        EXPECT_TRUE(Contains(empty.err, option)) << empty.err;
    }
}

}  // namespace
