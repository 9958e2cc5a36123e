#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <optional>
#include <string>

#include "CtlRunner.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const char* const kConfig = R"({"counters": {"4": 4321, "28": 17}})";

// Where a run finds its key, and what happens.
struct LevelCase {
    const char* what;
    std::string keyFile;     // empty: no key file
    std::string profileKey;  // empty: no "Key" in the profile
    bool terminal;
    std::deque<std::optional<std::string>> typed;
    bool allowed;
    int prompts;
};

class CtlUserLevelTest : public ::testing::Test {
protected:
    CtlRun SetSecond(const LevelCase& c, int& prompts) {
        CCtlEnvironment environment;
        environment.keyFile = scanner.Folder() / "none.key";
        if (!c.keyFile.empty()) {
            environment.keyFile = scanner.Folder() / "hxd118ctl.key";
            std::ofstream(environment.keyFile) << c.keyFile;
        }
        environment.profile = scanner.Folder() / "profile.ini";
        std::ofstream(environment.profile) << "[General]\nKey=" << c.profileKey << "\n";
        environment.stdinIsTerminal = c.terminal;
        auto typed = c.typed;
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

    CtlSimScanner scanner{kConfig};
};

TEST_F(CtlUserLevelTest, SetSecondNeedsTheAdministratorLevel) {
    const LevelCase cases[] = {
        {"no key anywhere", "", "", false, {}, false, 0},
        {"service key file", "PLOVER\n", "", false, {}, false, 0},
        {"factory key file", "warbler\n", "", false, {}, false, 0},
        {"administrator key file", "egret\r\n", "", false, {}, true, 0},
        {"profile key", "", "Egret", false, {}, true, 0},
        {"wrong key file, profile key", "heron\n", "EGRET", false, {}, true, 0},
        {"prompt after a wrong key", "", "", true, {"heron", "egret"}, true, 2},
        {"prompt given up", "", "", true, {"heron", std::nullopt}, false, 2},
        {"no prompt without a terminal", "", "", false, {"egret"}, false, 0},
    };
    for (const LevelCase& c : cases) {
        int prompts = 0;
        const CtlRun run = SetSecond(c, prompts);
        EXPECT_EQ(prompts, c.prompts) << c.what;
        if (c.allowed) {
            EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
            EXPECT_TRUE(Contains(run.out, "Second counter: 5")) << c.what;
        } else {
            EXPECT_EQ(run.status, 1) << c.what;
            EXPECT_TRUE(Contains(run.err, "counters set-second needs the administrator level"))
                << c.what << ": " << run.err;
            EXPECT_TRUE(run.out.empty()) << c.what;
            EXPECT_FALSE(Contains(run.err, "EGRET")) << c.what;
        }
    }
}

TEST_F(CtlUserLevelTest, RefusedCommandsLeaveTheScannerAsItWas) {
    int prompts = 0;
    EXPECT_EQ(SetSecond({"service", "KESTRELS\n", "", false, {}, false, 0}, prompts).status, 1);
    const CtlRun json = scanner.Run({"--json", "counters", "set-second", "5"});
    EXPECT_EQ(json.status, 1);
    EXPECT_TRUE(Contains(json.out, "needs the administrator level")) << json.out;
    EXPECT_EQ(scanner.Run({"--json", "counters"}).Json()["second_count"], 17);

    // Clearing is the factory level's, memory access the factory and administrator levels'.
    struct Case {
        const char* key;
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {"EGRET", {"counters", "clear"}, 1},
        {"WARBLER", {"counters", "clear"}, 0},
        {"PLOVER", {"mem", "read", "0", "1"}, 1},
        {"WARBLER", {"mem", "read", "0", "1"}, 0},
        {"EGRET", {"mem", "read", "0", "1"}, 0},
        {"DUNLINS", {"mem", "write", "0", "1"}, 1},
        {"PLOVER", {"counters"}, 0},
        {"", {"counters", "set-total", "3"}, 0},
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
TEST_F(CtlUserLevelTest, RawNeedsTheFactoryOrAdministratorLevelBeforeAnythingIsSent) {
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
            EXPECT_TRUE(Contains(run.err, "raw needs the factory or administrator level"))
                << c.key << ": " << run.err;
            EXPECT_TRUE(run.out.empty()) << c.key << ": " << run.out;
        }
    }
    scanner.UseKey("EGRET");
    EXPECT_EQ(scanner.Run({"--json", "mem", "read", "1000", "1"}).Json()["value"], value);
}

TEST(CtlUserLevelHelp, SaysWhichLevelACommandNeeds) {
    EXPECT_TRUE(Contains(RunCtl({"counters", "set-second", "--help"}).out,
                         "Needs the administrator level"));
    EXPECT_FALSE(Contains(RunCtl({"counters", "set-total", "--help"}).out, "Needs the"));
    EXPECT_TRUE(
        Contains(RunCtl({"raw", "--help"}).out, "Needs the factory or administrator level"));
}

}  // namespace
