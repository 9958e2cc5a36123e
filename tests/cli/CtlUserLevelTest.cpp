/*
 * Tests the key-based user levels that guard the control tool's commands. kLevels gives each
 * command its lowest level, and the first test checks it both ways against ctl::AllCommands and
 * against each command's help text. The CtlUserLevelTest fixture holds a simulated scanner seeded
 * with counter values, and ChangingCommands lists the commands that change the scanner. The
 * fixture's tests check several things: refusals below a command's level leave every file as it
 * was; a command given its level's key reaches the device; reading commands never prompt for a
 * key; and keys are taken from the key file, the profile and the prompt.
 */
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "CtlRunner.h"
#include "cli/CtlCommands.h"

namespace {

// The search resumes one character after each match, so matches may overlap: "aa" is counted twice
// in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The 17 is the second counter that the JSON refusal test expects to read back after a refused
// set-second.
const char* const kUserLevelConfig = R"({"counters": {"4": 4321, "28": 17}})";

// One key of each level, and the level names the messages use.
const std::map<UserLevel, std::string> kKeyOf = {
    {UserLevel::Service, "PLOVER"},        {UserLevel::Checker, "BITTERN"},
    {UserLevel::SensorMonitor, "DUNLINS"}, {UserLevel::Factory, "WARBLER"},
    {UserLevel::Administrator, "EGRET"},
};
// The key level just below each level (none below the service level: only no key).
const std::map<UserLevel, UserLevel> kBelow = {
    {UserLevel::Checker, UserLevel::Service},
    {UserLevel::SensorMonitor, UserLevel::Checker},
    {UserLevel::Factory, UserLevel::SensorMonitor},
    {UserLevel::Administrator, UserLevel::Factory},
};

// Builds the wording that refusals and help text share. The service level and the administrator
// level have their own phrasing; any other level gets its name plus " or above", for example
// "factory level or above".
std::string Needs(UserLevel level) {
    switch (level) {
        case UserLevel::Service:
            return "service level or above (any key)";
        case UserLevel::Administrator:
            return "administrator level";
        default:
            return std::string(UserLevelName(level)) + " or above";
    }
}

// Every file below a folder with its bytes: what the simulated scanner keeps between runs.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
    // Paths are the map keys and files are read as binary, so comparing two snapshots catches any
    // file added, removed or changed by even one byte.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return files;
}

// Every command and the lowest level it needs; Undecided: it only reads (or only acts as the
// operator at the simulated scanner) and runs without a key. A command added without a line
// here fails the test below until someone decides its level.
const std::map<std::string, UserLevel> kLevels = {
    {"devices", UserLevel::Undecided},
    {"identify", UserLevel::Undecided},
    {"versions", UserLevel::Undecided},
    {"errorlog", UserLevel::Undecided},
    {"sensors", UserLevel::Undecided},
    {"reset", UserLevel::Service},
    {"counters", UserLevel::Undecided},
    {"counters set-total", UserLevel::Service},
    {"counters set-second", UserLevel::Administrator},
    {"counters clear", UserLevel::Factory},
    {"serial", UserLevel::Undecided},
    {"serial set", UserLevel::Factory},
    {"mem read", UserLevel::Factory},
    {"mem write", UserLevel::Factory},
    {"mem save", UserLevel::Factory},
    {"flash read", UserLevel::Undecided},
    {"raw", UserLevel::Factory},
    {"scan", UserLevel::Service},
    {"scan raw", UserLevel::Administrator},
    {"firmware check", UserLevel::Undecided},
    {"firmware load", UserLevel::Service},
    {"adjust leds", UserLevel::Administrator},
    {"adjust anapro", UserLevel::Administrator},
    {"adjust quick", UserLevel::Service},
    {"adjust shading", UserLevel::Administrator},
    {"adjust connect-check", UserLevel::Administrator},
    {"adjust sensors-all", UserLevel::Administrator},
    {"adjust preview-registration", UserLevel::Service},
    {"adjust registration", UserLevel::Administrator},
    {"adjust dfd", UserLevel::Administrator},
    {"adjust feed-sensor", UserLevel::Administrator},
    {"adjust scale-rate", UserLevel::Administrator},
    {"adjust dokotai", UserLevel::Service},
    {"adjust save-color-modes", UserLevel::SensorMonitor},
    {"adjust f1", UserLevel::Service},
    {"registration", UserLevel::Undecided},
    {"scale-rate", UserLevel::Undecided},
    {"sim paper", UserLevel::Undecided},
    {"sim chart", UserLevel::Undecided},
    {"sim cover", UserLevel::Undecided},
    {"sim key", UserLevel::Undecided},
    {"sim press", UserLevel::Undecided},
    {"sim registration-sensor", UserLevel::Undecided},
    {"sim exit-sensor", UserLevel::Undecided},
    {"sim feed-by-hand", UserLevel::Undecided},
    {"sim swap", UserLevel::Undecided},
    {"sim double-feed", UserLevel::Undecided},
    {"sim status", UserLevel::Undecided},
    {"results", UserLevel::Undecided},
    {"check sensors", UserLevel::Checker},
    {"check cmos", UserLevel::Checker},
    {"check firmware", UserLevel::Checker},
    {"check all", UserLevel::Checker},
    {"support-bundle", UserLevel::Undecided},
    {"health", UserLevel::Service},
    {"report", UserLevel::Service},
};

// Checks in both directions: each command from ctl::AllCommands must appear in kLevels with the
// same lowest level and must state that level in its --help output, and the second loop flags
// entries in kLevels that no longer name a command.
TEST(CtlUserLevels, EveryCommandHasTheLevelDecidedForIt) {
    std::set<std::string> seen;
    for (const CCtlCommand& command : ctl::AllCommands()) {
        const std::string name = command.Name();
        seen.insert(name);
        const auto expected = kLevels.find(name);
        ASSERT_NE(expected, kLevels.end()) << name << ": no level decided for it";
        EXPECT_EQ(command.level.lowest, expected->second) << name;
        // Help is produced by RunCtl with no scanner attached, so the text depends only on the
        // command's own words.
        std::vector<std::string> args = command.words;
        args.push_back("--help");
        const std::string help = RunCtl(args).out;
        if (expected->second == UserLevel::Undecided) {
            EXPECT_TRUE(Contains(help, "Needs no key")) << name << ": " << help;
        } else {
            EXPECT_TRUE(Contains(help, "Needs the " + Needs(expected->second) + ":"))
                << name << ": " << help;
        }
    }
    for (const auto& [name, level] : kLevels) {
        EXPECT_TRUE(seen.contains(name)) << name << " is no command any more";
    }
}

// A command that changes the scanner, run as a user would type it.
struct ChangingCase {
    std::vector<std::string> args;
    std::string name;  // as the refusal names it
    UserLevel level;
};

class CtlUserLevelTest : public ::testing::Test {
protected:
    // The scanner member is already built when this body runs, so its folder exists when the
    // firmware file is written.
    CtlUserLevelTest() {
        firmware_ = scanner.Folder() / "fw.mot";
        std::ofstream(firmware_) << "S3091006000001020304D6\nS70500000000FA\n";
    }

    // The default key file path is none.key, which nothing writes, so an empty keyFile means there
    // is no key file. The profile is written on every call, with the given value after "Key=".
    // askKey hands out the typed entries in order, counts each call in prompts, and returns
    // nullopt once the entries run out, which acts like a user giving up.
    CtlRun SetSecond(const std::string& keyFile, const std::string& profileKey, bool terminal,
                     std::deque<std::optional<std::string>> typed, int& prompts) {
        CCtlEnvironment environment;
        environment.keyFile = scanner.Folder() / "none.key";
        if (!keyFile.empty()) {
            environment.keyFile = scanner.Folder() / "hxd118ctl.key";
            std::ofstream(environment.keyFile) << keyFile;
        }
        environment.profile = scanner.Folder() / "profile.ini";
        std::ofstream(environment.profile) << "[General]\nKey=" << profileKey << "\n";
        environment.stdinIsTerminal = terminal;
        // typed is captured by copy and the lambda is mutable, so every prompt consumes the
        // lambda's own queue; prompts is captured by reference and only has to outlive the Run
        // call.
        environment.askKey = [&prompts, typed]() mutable -> std::optional<std::string> {
            ++prompts;
            if (typed.empty()) {
                return std::nullopt;
            }
            auto key = typed.front();
            typed.pop_front();
            return key;
        };
        return scanner.Run({"counters", "set-second", "5"}, environment);
    }

    // The fixed list covers every changing command outside "adjust". Adding --reset to firmware
    // load raises the need from the service level to the administrator level, so it is its own
    // case.
    std::vector<ChangingCase> ChangingCommands() const {
        const std::string folder = scanner.Folder().string();
        std::vector<ChangingCase> cases = {
            {{"reset"}, "reset", UserLevel::Service},
            {{"counters", "set-total", "3"}, "counters set-total", UserLevel::Service},
            {{"counters", "set-second", "5"}, "counters set-second", UserLevel::Administrator},
            {{"counters", "clear"}, "counters clear", UserLevel::Factory},
            {{"serial", "set", "ABCDEFGH"}, "serial set", UserLevel::Factory},
            {{"mem", "read", "1000", "1"}, "mem read", UserLevel::Factory},
            {{"mem", "write", "1000", "5A", "1"}, "mem write", UserLevel::Factory},
            {{"mem", "save", "1000", "1010", folder + "/mem.dat"}, "mem save", UserLevel::Factory},
            {{"raw", "12 00 00 00 24 00", "--in", "36"}, "raw", UserLevel::Factory},
            {{"scan", "--out", folder + "/page.bmp"}, "scan", UserLevel::Service},
            {{"scan", "raw", "--out", folder + "/raw.tif"}, "scan raw", UserLevel::Administrator},
            {{"firmware", "load", "--yes", firmware_.string()},
             "firmware load",
             UserLevel::Service},
            {{"firmware", "load", "--yes", firmware_.string(), "--reset"},
             "firmware load --reset",
             UserLevel::Administrator},
            {{"check", "sensors"}, "check sensors", UserLevel::Checker},
            {{"check", "cmos"}, "check cmos", UserLevel::Checker},
            {{"check", "firmware"}, "check firmware", UserLevel::Checker},
            {{"check", "all"}, "check all", UserLevel::Checker},
        };
        // Every "adjust ..." entry in kLevels becomes a case; substr(7) drops "adjust " to get the
        // subcommand word, so a new adjust step is tested as soon as it is listed there.
        for (const auto& [name, level] : kLevels) {
            if (name.starts_with("adjust ")) {
                cases.push_back({{"adjust", name.substr(7)}, name, level});
            }
        }
        return cases;
    }

    CtlSimScanner scanner{kUserLevelConfig};
    std::filesystem::path firmware_;
};

// Each command is tried with no key and with the key one level below its own. For example,
// counters clear (factory level) is tried with "" and with DUNLINS. Service-level commands have no
// lower key, so they get only the no-key case.
TEST_F(CtlUserLevelTest, ChangingCommandsAreRefusedBelowTheirLevelAndLeaveTheScannerAsItWas) {
    scanner.UseKey("");
    ASSERT_EQ(scanner.Run({"identify"}).status, 0);  // the simulated scanner's state is made
    const auto before = Snapshot(scanner.Folder());

    for (const ChangingCase& c : ChangingCommands()) {
        std::vector<std::pair<std::string, std::string>> refusals = {
            {"", "no valid key was given"}};
        if (const auto below = kBelow.find(c.level); below != kBelow.end()) {
            refusals.push_back(
                {kKeyOf.at(below->second),
                 "the key given selects the " + std::string(UserLevelName(below->second))});
        }
        for (const auto& [key, why] : refusals) {
            scanner.UseKey(key);
            const CtlRun run = scanner.Run(c.args);
            const std::string what = c.name + " with key '" + key + "'";
            EXPECT_EQ(run.status, 1) << what << ": " << run.err;
            EXPECT_TRUE(Contains(run.err, c.name + " needs the " + Needs(c.level) + "; " + why))
                << what << ": " << run.err;
            // How to give a key: the key file, the profile or the prompt.
            EXPECT_TRUE(Contains(run.err, "key file") && Contains(run.err, "\"Key\"") &&
                        Contains(run.err, "prompt"))
                << what << ": " << run.err;
            EXPECT_TRUE(run.out.empty()) << what << ": " << run.out;
            // The snapshot is compared after each refusal, so a single command that wrote any file
            // is named in the failure.
            EXPECT_EQ(Snapshot(scanner.Folder()), before) << what << " changed a file";
        }
    }
}

// At its level the command gets past the check to the device; with no scanner attached that
// is "No Devices Found.", which no refused command ever reaches.
TEST_F(CtlUserLevelTest, ChangingCommandsRunAtTheirLevel) {
    for (const ChangingCase& c : ChangingCommands()) {
        std::vector<std::string> args = {"--device", "aspi"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The environment is built by a lambda called on the spot; the key file holds just the key
        // of the command's own level, followed by a newline.
        const CtlRun run = RunCtl(args, [&] {
            CCtlEnvironment environment;
            environment.keyFile = scanner.Folder() / "level.key";
            std::ofstream(environment.keyFile) << kKeyOf.at(c.level) << '\n';
            return environment;
        }());
        EXPECT_FALSE(Contains(run.err, "needs the")) << c.name << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, "No Devices Found.")) << c.name << ": " << run.err;
    }
}

// stdinIsTerminal is set so a prompt would be possible; askKey only counts, so any prompt a
// reading command makes shows up as a nonzero count.
TEST_F(CtlUserLevelTest, ReadingCommandsRunWithoutAKeyAndAskForNone) {
    const std::string folder = scanner.Folder().string();
    const std::vector<std::vector<std::string>> reads = {
        {"identify"},
        {"versions"},
        {"errorlog", "4"},
        {"sensors"},
        {"counters"},
        {"serial"},
        {"registration"},
        {"scale-rate"},
        {"flash", "read", "10000000", "16", folder + "/flash.bin"},
        {"firmware", "check", firmware_.string()},
        {"sim", "paper", "2"},
        {"sim", "status"},
    };
    for (const auto& args : reads) {
        CCtlEnvironment environment;
        environment.stdinIsTerminal = true;
        int prompts = 0;
        environment.askKey = [&prompts]() -> std::optional<std::string> {
            ++prompts;
            return std::nullopt;
        };
        const CtlRun run = scanner.Run(args, environment);
        EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
        EXPECT_EQ(prompts, 0) << args[0];
    }
}

// The cases show what the code accepts. Keys are matched regardless of case, and a trailing "\r\n"
// is accepted. A wrong key in the key file falls through to the profile. A valid key below the
// needed level ends the search without a prompt. The prompt repeats after each wrong key, and
// without a terminal there is no prompt at all.
TEST_F(CtlUserLevelTest, SetSecondTakesTheKeyFromTheKeyFileTheProfileOrThePrompt) {
    struct Case {
        const char* what;
        std::string keyFile;     // empty: no key file
        std::string profileKey;  // empty: no "Key" in the profile
        bool terminal;
        std::deque<std::optional<std::string>> typed;
        bool allowed;
        int prompts;
        int wrongKeys;  // said to be wrong
    };
    const Case cases[] = {
        {"no key anywhere", "", "", false, {}, false, 0, 0},
        {"service key file", "PLOVER\n", "", false, {}, false, 0, 0},
        {"factory key file", "warbler\n", "", false, {}, false, 0, 0},
        {"administrator key file", "egret\r\n", "", false, {}, true, 0, 0},
        {"profile key", "", "Egret", false, {}, true, 0, 0},
        {"wrong key file, profile key", "heron\n", "EGRET", false, {}, true, 0, 0},
        {"prompt after a wrong key", "", "", true, {"heron", "egret"}, true, 2, 1},
        {"prompt after two wrong keys", "", "", true, {"heron", "ibis", "egret"}, true, 3, 2},
        {"prompt given up", "", "", true, {"heron", std::nullopt}, false, 2, 1},
        {"prompt with a lower key", "", "", true, {"plover"}, false, 1, 0},
        {"no prompt without a terminal", "", "", false, {"egret"}, false, 0, 0},
    };
    for (const Case& c : cases) {
        int prompts = 0;
        const CtlRun run = SetSecond(c.keyFile, c.profileKey, c.terminal, c.typed, prompts);
        EXPECT_EQ(prompts, c.prompts) << c.what;
        // Only keys that select no level count as wrong: "plover" in the lower-key case is valid
        // but too low, so it is not reported as wrong.
        EXPECT_EQ(Count(run.err, "hxd118ctl: Wrong key: it selects no user level."),
                  static_cast<std::size_t>(c.wrongKeys))
            << c.what << ": " << run.err;
        if (c.allowed) {
            EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
            EXPECT_TRUE(Contains(run.out, "Second counter: 5")) << c.what;
        } else {
            EXPECT_EQ(run.status, 1) << c.what;
            EXPECT_TRUE(Contains(run.err, "counters set-second needs the administrator level"))
                << c.what << ": " << run.err;
            EXPECT_TRUE(run.out.empty()) << c.what;
        }
        // The key itself is never shown, right or wrong.
        for (const char* key : {"EGRET", "egret", "heron", "ibis", "plover"}) {
            EXPECT_FALSE(Contains(run.err + run.out, key)) << c.what << ": " << key;
        }
    }
}

// KESTRELS is not one of the level keys in kKeyOf. The follow-up read without a key shows the
// seeded second counter of 17 is unchanged.
TEST_F(CtlUserLevelTest, ARefusalUnderJsonIsAnErrorObjectAndTheCountersStay) {
    scanner.UseKey("KESTRELS");
    const CtlRun json = scanner.Run({"--json", "counters", "set-second", "5"});
    EXPECT_EQ(json.status, 1);
    EXPECT_TRUE(Contains(json.Json()["error"]["message"].get<std::string>(),
                         "needs the administrator level"))
        << json.out;
    scanner.UseKey("");
    EXPECT_EQ(scanner.Run({"--json", "counters"}).Json()["second_count"], 17);
}

// Levels count upward: what the factory level may do, the administrator may too; the
// sensor-monitor level, above the checker's, does not reach memory access.
TEST_F(CtlUserLevelTest, HigherLevelsMayDoWhatLowerOnesMay) {
    struct Case {
        const char* key;
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {"EGRET", {"counters", "clear"}, 0},
        {"WARBLER", {"counters", "clear"}, 0},
        {"DUNLINS", {"counters", "set-total", "3"}, 0},
        {"BITTERN", {"counters", "set-total", "4"}, 0},
        {"DUNLINS", {"mem", "write", "1000", "1"}, 1},
        {"EGRET", {"mem", "read", "1000", "1"}, 0},
        {"EGRET", {"serial", "set", "ABCDEFGH"}, 0},
    };
    for (const Case& c : cases) {
        scanner.UseKey(c.key);
        const CtlRun run = scanner.Run(c.args);
        EXPECT_EQ(run.status, c.status)
            << c.key << " " << c.args[0] << " " << c.args[1] << ": " << run.err;
    }
}

// raw sends any command block, memory writes and flash erases among them, so it needs the
// level that memory access needs; a refused raw command must not reach the scanner at all.
TEST_F(CtlUserLevelTest, RawNeedsTheFactoryLevelBeforeAnythingIsSent) {
    // The current byte at 1000 is read first, and other is set to a different value, so a refused
    // raw block that carried other to the scanner would change what the final read returns.
    scanner.UseKey("EGRET");
    const CtlRun before = scanner.Run({"--json", "mem", "read", "1000", "1"});
    ASSERT_EQ(before.status, 0) << before.err;
    const int value = before.Json()["value"].get<int>();
    const std::string other = value == 0x5A ? "A5" : "5A";

    struct Case {
        const char* key;
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {"", {"raw", "3C 00 00 00 10 00 00 00 01 00", "--out", other}, 1},
        {"PLOVER", {"raw", "3C 00 00 00 10 00 00 00 01 00", "--out", other}, 1},
        {"DUNLINS", {"raw", "12 00 00 00 24 00", "--in", "36"}, 1},
        {"WARBLER", {"raw", "12 00 00 00 24 00", "--in", "36"}, 0},
        {"EGRET", {"raw", "12 00 00 00 24 00", "--in", "36"}, 0},
    };
    for (const Case& c : cases) {
        scanner.UseKey(c.key);
        const CtlRun run = scanner.Run(c.args);
        EXPECT_EQ(run.status, c.status) << c.key << " " << c.args[1] << ": " << run.err;
        if (c.status != 0) {
            EXPECT_TRUE(Contains(run.err, "raw needs the factory level or above"))
                << c.key << ": " << run.err;
            EXPECT_TRUE(run.out.empty()) << c.key << ": " << run.out;
        }
    }
    scanner.UseKey("EGRET");
    EXPECT_EQ(scanner.Run({"--json", "mem", "read", "1000", "1"}).Json()["value"], value);
}

// firmware load --reset needs more than the load; the key is asked for once, not once for
// the load and again for the reset.
TEST_F(CtlUserLevelTest, FirmwareLoadWithResetAsksForTheKeyOnce) {
    // The prompt gives the service key once and then gives up; a single prompt shows that the load
    // and the reset were checked against one combined level, and the refusal names the service
    // level that the key selected.
    scanner.UseKey("");
    CCtlEnvironment environment;
    environment.stdinIsTerminal = true;
    int prompts = 0;
    environment.askKey = [&prompts]() -> std::optional<std::string> {
        ++prompts;
        return prompts == 1 ? std::optional<std::string>("plover") : std::nullopt;
    };
    const CtlRun run =
        scanner.Run({"firmware", "load", "--yes", firmware_.string(), "--reset"}, environment);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(Contains(run.err,
                         "firmware load --reset needs the administrator level; the key given "
                         "selects the service level"))
        << run.err;
}

}  // namespace
