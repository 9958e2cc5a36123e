/*
 * Drives CCorvidToolApp through scripted transports and scripted front ends. The fixture builds a
 * CScannerCorvid from a still-image transport that answers every Inquiry and an SCSI transport
 * that never opens. It also points the key file, tool INI and temporary folder into a temporary
 * directory. Tests cover how the user level is decided from the key file, the profile key and
 * typed passwords, what Run does for each level and when no scanner is found, how pending texts
 * are drained, which profile changes are saved, and when a log is written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "Scanner/CScannerCorvid.h"
#include "app/CCorvidToolApp.h"
#include "app/IStartupFrontEnds.h"
#include "base/CLogWriter.h"
#include "base/CMemoryProfileStore.h"
#include "commands/Commands.h"
#include "support/ScriptedTransport.h"
#include "support/TestPaths.h"

namespace {

using Bytes = std::vector<Byte>;

// Builds a 36-byte Inquiry reply with the vendor, product and revision text placed from offset 8,
// as in the standard Inquiry layout; every other byte stays zero.
Bytes InquiryData() {
    Bytes data(36, 0);
    const std::string text = "NORVEL  HXD-118         1.05";
    std::copy(text.begin(), text.end(), data.begin() + 8);
    return data;
}

// Front ends that follow a script and record what start-up asked of them.
class FakeFrontEnds : public IStartupFrontEnds {
public:
    // Each call counts one dialog and hands out the next scripted answer; once the script is empty
    // it returns nullopt, the same as a scripted nullopt.
    std::optional<std::string> AskPassword() override {
        ++passwordDialogs;
        if (passwords.empty()) {
            return std::nullopt;
        }
        auto typed = passwords.front();
        passwords.pop_front();
        return typed;
    }
    // Runs onNoDevices before deciding, so a test can make the scanner appear just before the
    // rescan; it rescans only while rescansBeforeClosing, decremented on every call, was still
    // positive, and otherwise reports the dialog closed.
    bool NoDevicesFound(const std::function<bool()>& rescan) override {
        ++noDevicesDialogs;
        if (onNoDevices) {
            onNoDevices();
        }
        if (rescansBeforeClosing-- > 0) {
            return rescan();
        }
        return false;
    }
    void ShowMessage(const std::string& text, const std::string&) override {
        messages.push_back(text);
    }
    // Every level has a front end except Factory, which has one only while factoryAvailable is
    // set.
    bool HasFrontEnd(UserLevel level) const override {
        return level != UserLevel::Factory || factoryAvailable;
    }
    void RunMainWindow(const CStartupSession& session) override {
        runs.push_back(session.level);
        if (onMainWindow) {
            onMainWindow(session);
        }
    }
    int RunCheckerWizard(const CStartupSession& session) override {
        runs.push_back(session.level);
        return 1;
    }
    int RunFactoryMode(const CStartupSession& session) override {
        runs.push_back(session.level);
        return 1;
    }
    // Records what it was asked to wait for and returns the next scripted result, or 2 once the
    // script is empty; in the checker test 1 repeats the pass and 2 ends it.
    int WaitForNextScanner(const std::vector<std::string>& names,
                           const std::vector<std::uint16_t>& productIds) override {
        waitedFor = names;
        waitedProductIds = productIds;
        if (waitResults.empty()) {
            return 2;
        }
        const int result = waitResults.front();
        waitResults.pop_front();
        return result;
    }

    std::deque<std::optional<std::string>> passwords;
    int passwordDialogs = 0;
    int noDevicesDialogs = 0;
    int rescansBeforeClosing = 0;
    std::function<void()> onNoDevices;
    bool factoryAvailable = true;
    std::vector<std::string> messages;
    std::vector<UserLevel> runs;
    std::function<void(const CStartupSession&)> onMainWindow;
    std::deque<int> waitResults;
    std::vector<std::string> waitedFor;
    std::vector<std::uint16_t> waitedProductIds;
};

class CorvidToolAppTest : public ::testing::Test {
protected:
    // Raw pointers are taken before ownership moves into the scanner, so tests can still script
    // and inspect both transports while the scanner owns them. The SCSI transport never opens, so
    // every session runs over the still-image one.
    CorvidToolAppTest() {
        auto stillImage = std::make_unique<ScriptedTransport>();
        auto aspi = std::make_unique<ScriptedTransport>();
        sti = stillImage.get();
        scsi = aspi.get();
        sti->SetNameOnOpen("STI\\NORVEL HXD-118 USB");
        scsi->SetOpenResult(false);
        sti->Always(commands::Inquiry(36)).Reply(InquiryData());
        auto scanner = std::make_unique<CScannerCorvid>(std::move(stillImage), std::move(aspi));
        paths.keyFile = folder.Path() / "hxd118tool.key";
        paths.toolIni = folder.Path() / "hxd118tool.ini";
        paths.tempFolder = folder.Path();
        paths.installLocalisation = false;
        app = std::make_unique<CCorvidToolApp>(std::move(scanner), profile, paths);
    }
    // Clears the log writer singleton's path so a log opened by one test does not carry into the
    // next.
    ~CorvidToolAppTest() override { CLogWriter::Instance().SetPath({}); }

    void WriteFile(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Declared first, so it is destroyed last, after the app and the paths that point inside it.
    TestPaths::ScopedTempDir folder;
    CCorvidToolApp::Paths paths;
    CMemoryProfileStore profile;
    ScriptedTransport* sti = nullptr;
    ScriptedTransport* scsi = nullptr;
    FakeFrontEnds frontEnds;
    std::unique_ptr<CCorvidToolApp> app;
};

TEST_F(CorvidToolAppTest, KeyFileThenProfileThenPasswordDecideTheLevel) {
    struct Case {
        std::optional<std::string> keyFile;
        std::string profileKey;
        std::deque<std::optional<std::string>> typed;
        UserLevel level;
        int dialogs;
    };
    // The key file decides first, using only its first line; next comes the profile's General/Key;
    // only then are passwords asked for until one matches or the dialog is cancelled, with an
    // empty or wrong entry asking again. Lower-case egret and upper-case BITTERN both match, so
    // case does not matter.
    const Case cases[] = {
        {"egret\r\nsecond line\n", "", {}, UserLevel::Administrator, 0},
        {std::nullopt, "Dunlins", {}, UserLevel::SensorMonitor, 0},
        {"wrong\n", "BITTERN", {}, UserLevel::Checker, 0},
        {"wrong\n", "wrong too", {"nope", "", "kestrels"}, UserLevel::Service, 3},
        {std::nullopt, "", {"warbler"}, UserLevel::Factory, 1},
        {std::nullopt, "", {"plover"}, UserLevel::Service, 1},
        {std::nullopt, "", {"SANDPIPER"}, UserLevel::Service, 1},
        {std::nullopt, "", {"nope", std::nullopt}, UserLevel::Undecided, 2},
    };
    for (const Case& c : cases) {
        // Removed before each case so a key file left by an earlier case cannot decide this one.
        std::filesystem::remove(paths.keyFile);
        if (c.keyFile) {
            WriteFile(paths.keyFile, *c.keyFile);
        }
        profile.SetString("General", "Key", c.profileKey);
        frontEnds.passwords = c.typed;
        frontEnds.passwordDialogs = 0;
        EXPECT_EQ(app->DecideUserLevel(frontEnds), c.level) << c.profileKey;
        EXPECT_EQ(frontEnds.passwordDialogs, c.dialogs) << c.profileKey;
    }
}

// A key file as editors save it is used; one that is there but not used is said, naming it,
// and so is a tool INI file that cannot be read (its keys are then the defaults).
TEST_F(CorvidToolAppTest, KeyFilesAndToolIniFilesThatAreNotUsedAreSaid) {
    struct Case {
        const char* what;
        std::function<void()> make;
        UserLevel level;
        const char* says;  // empty: nothing to say
    };
    // Returns a setup that writes the key text and then sets its mode, so each case states only
    // the content and the permissions.
    const auto key = [this](const std::string& text, mode_t mode) {
        return [this, text, mode] {
            WriteFile(paths.keyFile, text);
            ::chmod(paths.keyFile.c_str(), mode);
        };
    };
    const Case cases[] = {
        {"BOM and CR LF",
         key("\xEF\xBB\xBF"
             "EGRET\r\n",
             0644),
         UserLevel::Administrator, ""},
        {"blanks", key(" EGRET \n", 0644), UserLevel::Undecided, "blanks around it"},
        {"anyone may write", key("EGRET\n", 0666), UserLevel::Undecided, "anyone may write"},
        {"unknown key", key("HERON\n", 0644), UserLevel::Undecided, "not a key of any level"},
        {"folder", [this] { std::filesystem::create_directory(paths.keyFile); },
         UserLevel::Undecided, "folder"},
        {"dangling link",
         [this] { std::filesystem::create_symlink(folder.Path() / "gone.key", paths.keyFile); },
         UserLevel::Undecided, "does not exist"},
        {"tool INI folder",
         [this] {
             // A valid key next to a tool INI that cannot be read: the level still comes from the
             // default keys, and the one message names the INI.
             WriteFile(paths.keyFile, "PLOVER\n");
             std::filesystem::create_directory(paths.toolIni);
         },
         UserLevel::Service, "hxd118tool.ini: it is a folder"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(paths.keyFile);
        std::filesystem::remove_all(paths.toolIni);
        c.make();
        frontEnds.messages.clear();
        // A single Cancel, so any case the key file does not decide ends undecided after one
        // dialog.
        frontEnds.passwords = {std::nullopt};
        EXPECT_EQ(app->DecideUserLevel(frontEnds), c.level) << c.what;
        // messages[0] in the failure text is evaluated only when the expectation fails, that is,
        // only when a message exists.
        if (*c.says == '\0') {
            EXPECT_TRUE(frontEnds.messages.empty()) << c.what << ": " << frontEnds.messages[0];
            continue;
        }
        ASSERT_EQ(frontEnds.messages.size(), 1u) << c.what;
        EXPECT_NE(frontEnds.messages[0].find(c.says), std::string::npos) << frontEnds.messages[0];
        // The tool INI case is the only one ending at Service, and its message names the INI
        // rather than the key file.
        const auto named = c.level == UserLevel::Service ? paths.toolIni : paths.keyFile;
        EXPECT_NE(frontEnds.messages[0].find(named.string()), std::string::npos) << c.what;
    }
}

TEST_F(CorvidToolAppTest, KeysComeFromTheToolIniWhenItSetsThem) {
    // Keys the INI sets replace the defaults: heron becomes the Administrator key and egret the
    // Checker key, while the empty Service Key 1 means plover no longer matches.
    WriteFile(paths.toolIni,
              "[User Levels]\nAdministrator Key = heron\nService Key 1 =\nChecker Key=egret\n");
    frontEnds.passwords = {"egret", "plover", "heron"};
    EXPECT_EQ(app->DecideUserLevel(frontEnds), UserLevel::Checker);
    EXPECT_EQ(app->DecideUserLevel(frontEnds), UserLevel::Administrator);  // plover is off
    EXPECT_EQ(frontEnds.passwordDialogs, 3);
}

TEST_F(CorvidToolAppTest, AWrongKeyThenCancelEndsWithoutTouchingTheScanner) {
    WriteFile(paths.keyFile, "WRONG\n");
    frontEnds.passwords = {"still wrong", std::nullopt};
    EXPECT_EQ(app->Run(frontEnds), 0);
    EXPECT_EQ(frontEnds.passwordDialogs, 2);
    EXPECT_TRUE(frontEnds.runs.empty());
    // Open counts of zero on both transports show that the level is settled, and the run ends,
    // before any connection is tried.
    EXPECT_EQ(sti->OpenCount(), 0);
    EXPECT_EQ(scsi->OpenCount(), 0);
    EXPECT_TRUE(sti->Log().empty());
    EXPECT_FALSE(profile.Contains("Scanner", "OffsetTarget"));
}

TEST_F(CorvidToolAppTest, MainWindowPassConnectsRunsDrainsSavesAndCloses) {
    WriteFile(paths.keyFile, "PLOVER\n");
    profile.SetInt("Scanner", "OffsetTarget", 71);
    const int writesBefore = profile.WriteCount();
    // Runs while the session is open. It scripts the three reads of the drain that follows the
    // main window, checks the session's device name, profile values and store, and then changes
    // two settings.
    frontEnds.onMainWindow = [this](const CStartupSession& running) {
        // Two pending texts, then an empty one.
        sti->Expect(commands::ReadPendingText()).Reply(Bytes{'A', 'B', 0});
        sti->Expect(commands::ReadPendingText()).Reply(Bytes{'C', 0});
        sti->Expect(commands::ReadPendingText()).Reply(Bytes{0});
        EXPECT_EQ(running.scanner.DeviceName(), "STI\\NORVEL HXD-118 USB");
        EXPECT_EQ(running.scanner.ProfileSettings().Int("OffsetTarget"), 71);
        // The adjustments read their own limits from the same profile.
        EXPECT_EQ(running.scanner.Acquisition().ProfileStore(), &profile);
        running.scanner.ProfileSettings().SetInt("GainTarget1", 4000);
        running.scanner.ProfileSettings().SetInt("SP1 Max", 900);
        running.scanner.ProfileSettings().SetInt("SP1 Max", 852);  // changed back
        sti->ClearLog();
    };
    EXPECT_EQ(app->Run(frontEnds), 0);
    EXPECT_EQ(frontEnds.runs, std::vector<UserLevel>{UserLevel::Service});
    // Three reads since the log was cleared: the drain stops at the empty text.
    EXPECT_EQ(sti->Log().size(), 3u);
    EXPECT_TRUE(sti->ScriptDone());
    EXPECT_EQ(sti->CloseCount(), 1);
    // One write: GainTarget1 changed, while SP1 Max, set and then set back to its earlier value,
    // is not saved at all.
    EXPECT_EQ(profile.WriteCount(), writesBefore + 1);
    EXPECT_EQ(profile.GetInt("Scanner", "GainTarget1", 0), 4000);
    EXPECT_FALSE(profile.Contains("Scanner", "SP1 Max"));
}

TEST_F(CorvidToolAppTest, DrainStopsAfterAHundredReadsOrAtACommandError) {
    // Every read returns text, so only the hundred-read limit can stop the drain.
    sti->Always(commands::ReadPendingText()).Reply(Bytes{'X', 0});
    ASSERT_TRUE(app->Scanner().Open(0u));
    sti->ClearLog();
    app->Scanner().DrainPendingTexts();
    EXPECT_EQ(sti->Log().size(), 100u);

    sti->ClearLog();
    sti->Expect(commands::ReadPendingText()).Reply(Bytes{'X', 0});
    // A sense reply turns the second read into a command error, which ends the drain after two
    // reads.
    sti->Expect(commands::ReadPendingText()).Sense(2, 0x04, 0x00);
    app->Scanner().DrainPendingTexts();
    EXPECT_EQ(sti->Log().size(), 2u);
}

TEST_F(CorvidToolAppTest, NoDevicesFoundRescansUntilClosed) {
    WriteFile(paths.keyFile, "EGRET\n");
    sti->SetOpenResult(false);
    frontEnds.rescansBeforeClosing = 2;
    EXPECT_EQ(app->Run(frontEnds), 0);
    // Two rescans are allowed, so the dialog appears three times: once at the start and once after
    // each failed rescan.
    EXPECT_EQ(frontEnds.noDevicesDialogs, 3);
    EXPECT_EQ(sti->RescanCount() + scsi->RescanCount(), 2);  // the transport tried last
    EXPECT_TRUE(frontEnds.runs.empty());

    // The scanner appears with the rescan.
    frontEnds.noDevicesDialogs = 0;
    frontEnds.rescansBeforeClosing = 1;
    // The callback lets the device open before the one rescan allowed, so a single dialog is
    // followed by an Administrator session.
    frontEnds.onNoDevices = [this] { sti->SetOpenResult(true); };
    EXPECT_EQ(app->Run(frontEnds), 0);
    EXPECT_EQ(frontEnds.noDevicesDialogs, 1);
    EXPECT_EQ(frontEnds.runs, std::vector<UserLevel>{UserLevel::Administrator});
}

TEST_F(CorvidToolAppTest, CheckerLevelRepeatsPerScannerUntilTheWaitEnds) {
    WriteFile(paths.keyFile, "BITTERN\n");
    // Two 1s repeat the checker pass for a next scanner and the 2 ends it: three passes, each
    // closing the transport once.
    frontEnds.waitResults = {1, 1, 2};
    EXPECT_EQ(app->Run(frontEnds), 0);
    EXPECT_EQ(frontEnds.runs, std::vector<UserLevel>(3, UserLevel::Checker));
    EXPECT_EQ(frontEnds.waitedFor, std::vector<std::string>{"STI\\NORVEL HXD-118 USB"});
    EXPECT_EQ(frontEnds.waitedProductIds, std::vector<std::uint16_t>{0x0118});
    EXPECT_EQ(sti->CloseCount(), 3);
}

TEST_F(CorvidToolAppTest, ALevelWithoutItsFrontEndSaysSoAndEnds) {
    WriteFile(paths.keyFile, "WARBLER\n");
    // Without a factory front end the app shows one message and ends without opening the scanner.
    frontEnds.factoryAvailable = false;
    EXPECT_EQ(app->Run(frontEnds), 0);
    ASSERT_EQ(frontEnds.messages.size(), 1u);
    EXPECT_NE(frontEnds.messages[0].find("not available"), std::string::npos);
    EXPECT_TRUE(frontEnds.runs.empty());
    EXPECT_EQ(sti->OpenCount(), 0);
}

TEST_F(CorvidToolAppTest, WriteLogDeletesTheOldLogAndLogsTheLevelButNeverTheKey) {
    const auto log = folder.Path() / "CorvidTool.log";
    WriteFile(log, "old run\r\n");
    WriteFile(paths.keyFile, "dunlins\n");
    profile.SetInt("General", "WRITELOG", 1);
    app->Run(frontEnds);
    const std::string text = ReadFile(log);
    EXPECT_EQ(text.find("old run"), std::string::npos);
    EXPECT_NE(text.find(" : User = None\r\n"), std::string::npos);
    // Both spellings are searched so the key cannot appear in the log in either case.
    EXPECT_EQ(text.find("UNLINS"), std::string::npos);
    EXPECT_EQ(text.find("unlins"), std::string::npos);
    EXPECT_TRUE(app->Scanner().VerboseLog());
}

TEST_F(CorvidToolAppTest, WithoutWriteLogNoLogIsCreatedOrDeleted) {
    const auto log = folder.Path() / "CorvidTool.log";
    WriteFile(log, "old run\r\n");
    WriteFile(paths.keyFile, "EGRET\n");
    app->Run(frontEnds);
    // The old log is unchanged byte for byte, so without WRITELOG the file is neither deleted nor
    // written.
    EXPECT_EQ(ReadFile(log), "old run\r\n");
    EXPECT_FALSE(app->Scanner().VerboseLog());
}

TEST(CorvidToolAppModelName, FromTheDeviceName) {
    // The examples show the model trimmed of blanks, and an empty model for a name too short to
    // hold one.
    EXPECT_EQ(CCorvidToolApp::ModelName("STI\\NORVEL HXD-118 USB"), "HXD-118");
    EXPECT_EQ(CCorvidToolApp::ModelName("STI\\NORVEL  X1 "), "X1");
    EXPECT_EQ(CCorvidToolApp::ModelName("short"), "");
}

}  // namespace
