/*
 * Tests where CConfigLocations finds its files under a temporary root: the program's own folder is
 * read only when the program is not in the installed folder, and each INI file comes whole from
 * the first folder that has it. It also runs CUserLevelDecision over the program's key file and
 * then the system's. A system key file is refused when others than its owner may write it or when
 * it does not belong to the expected owner.
 */
#include "base/CConfigLocations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "base/CUserLevelDecision.h"
#include "support/TestPaths.h"

namespace {

// Creates missing parent folders first, since Bin and the system folder exist only once a case
// writes into them.
void WriteConfigFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A program folder, a system folder and an "installed" program folder in the test's own
// temporary folder: the real /etc and /usr/bin are never looked at.
class ConfigLocationsTest : public ::testing::Test {
protected:
    TestPaths::ScopedTempDir root;
    std::filesystem::path buildTree = root.Path() / "build" / "src";
    std::filesystem::path installed = root.Path() / "usr" / "bin";
    std::filesystem::path system = root.Path() / "etc" / "hxd118tool";

    // Only the build and installed folders exist up front; the system folder appears when a case
    // writes a file there.
    void SetUp() override {
        std::filesystem::create_directories(buildTree);
        std::filesystem::create_directories(installed);
    }

    // As the cases below expect, files in the program folder take the program's name
    // (hxd118ctl.ini, hxd118ctl.key), while those in the system folder use hxd118tool.
    CConfigLocations At(const std::filesystem::path& folder) const {
        return CConfigLocations(folder / "hxd118ctl", {system, {installed}});
    }
};

TEST_F(ConfigLocationsTest, TheProgramFolderIsReadOnlyWhenTheProgramIsNotInstalled) {
    EXPECT_TRUE(At(buildTree).ReadsProgramFolder());
    EXPECT_FALSE(At(installed).ReadsProgramFolder());
    // The same folder reached through a link is still the installed one.
    std::filesystem::create_directory_symlink(installed, root.Path() / "bin");
    EXPECT_FALSE(At(root.Path() / "bin").ReadsProgramFolder());
    // An unknown program reads only the system folder.
    EXPECT_FALSE(CConfigLocations("", {system, {installed}}).ReadsProgramFolder());
}

TEST_F(ConfigLocationsTest, EachIniFileIsTakenWholeFromTheFirstFolderThatHasIt) {
    struct Case {
        const char* what;
        bool inProgramFolder;
        bool inSystemFolder;
        std::filesystem::path programFolder;
        bool expectProgramFiles;
    };
    // Both INI files of a folder are written or removed together, and each case expects ToolIni
    // and CheckerIni to come from the same folder.
    const Case cases[] = {
        {"neither: the system names, whose absence means the defaults", false, false, buildTree,
         false},
        {"only the system folder", false, true, buildTree, false},
        {"only the program folder", true, false, buildTree, true},
        {"both: the program folder of a build tree wins", true, true, buildTree, true},
        {"both, but the program is installed: the system folder", true, true, installed, false},
    };
    for (const Case& c : cases) {
        // Clearing both folders before each case keeps an earlier case's files from deciding a
        // later one; removing a file that is not there is no error.
        std::filesystem::remove_all(system);
        for (const auto& folder : {buildTree, installed}) {
            std::filesystem::remove(folder / "hxd118ctl.ini");
            std::filesystem::remove_all(folder / "Bin");
        }
        if (c.inProgramFolder) {
            WriteConfigFile(c.programFolder / "hxd118ctl.ini", "[User Levels]\n");
            WriteConfigFile(c.programFolder / "Bin" / "Tool.ini", "[MAIN]\nNum=1.20\n");
        }
        if (c.inSystemFolder) {
            WriteConfigFile(system / "hxd118tool.ini", "[User Levels]\n");
            WriteConfigFile(system / "Tool.ini", "[MAIN]\nNum=1.20\n");
        }
        const CConfigLocations locations = At(c.programFolder);
        // The installed case shows that an installed program ignores its own folder's files even
        // when they exist.
        if (c.expectProgramFiles) {
            EXPECT_EQ(locations.ToolIni(), c.programFolder / "hxd118ctl.ini") << c.what;
            EXPECT_EQ(locations.CheckerIni(), c.programFolder / "Bin" / "Tool.ini") << c.what;
        } else {
            EXPECT_EQ(locations.ToolIni(), system / "hxd118tool.ini") << c.what;
            EXPECT_EQ(locations.CheckerIni(), system / "Tool.ini") << c.what;
        }
    }
}

TEST_F(ConfigLocationsTest, TheProgramKeyFileComesFirstAndOnlyForAProgramNotInstalled) {
    // An installed program gets an empty path for its key file, so only the system key is tried.
    EXPECT_EQ(At(buildTree).ProgramKeyFile(), buildTree / "hxd118ctl.key");
    EXPECT_EQ(At(installed).ProgramKeyFile(), "");
    EXPECT_EQ(At(buildTree).SystemKeyFile(), system / "hxd118tool.key");
    EXPECT_EQ(At(installed).SystemKeyFile(), system / "hxd118tool.key");
}

// The decision over the two key files: the program's own first, then the system's, then
// the profile (absent here).
TEST_F(ConfigLocationsTest, KeyFilesAreTriedProgramFolderFirstThenSystem) {
    struct Case {
        const char* what;
        const char* programKey;  // nullptr: no file
        const char* systemKey;
        UserLevel expected;
    };
    const Case cases[] = {
        {"neither", nullptr, nullptr, UserLevel::Undecided},
        {"only the system key", nullptr, "WARBLER\n", UserLevel::Factory},
        {"only the program's key", "BITTERN\n", nullptr, UserLevel::Checker},
        {"both: the program's wins", "BITTERN\n", "WARBLER\n", UserLevel::Checker},
        {"a program key of no level passes to the system's", "NOTAKEY\n", "EGRET\n",
         UserLevel::Administrator},
    };
    for (const Case& c : cases) {
        const CConfigLocations locations = At(buildTree);
        std::filesystem::remove(locations.ProgramKeyFile());
        std::filesystem::remove_all(system);
        if (c.programKey != nullptr) {
            WriteConfigFile(locations.ProgramKeyFile(), c.programKey);
        }
        if (c.systemKey != nullptr) {
            WriteConfigFile(locations.SystemKeyFile(), c.systemKey);
            ::chmod(locations.SystemKeyFile().c_str(), 0644);
        }
        std::vector<std::string> notices;
        CUserLevelDecision::Sources sources;
        sources.keyFile = locations.ProgramKeyFile();
        sources.systemKeyFile = locations.SystemKeyFile();
        // The test creates the file itself, so its owner is the effective user.
        sources.systemKeyOwner = ::geteuid();
        sources.notice = [&notices](const std::string& text) { notices.push_back(text); };
        // A program key of no level is reported in a notice, and the decision moves on to the
        // system file, where EGRET gives Administrator.
        EXPECT_EQ(CUserLevelDecision().Decide(sources), c.expected) << c.what;
        if (std::string(c.what).starts_with("a program key")) {
            ASSERT_EQ(notices.size(), 1u) << c.what;
            EXPECT_NE(notices[0].find("not a key of any level"), std::string::npos);
        } else {
            // notices.front() is evaluated only when the expectation fails, that is, only when a
            // notice exists.
            EXPECT_TRUE(notices.empty()) << c.what << ": " << notices.front();
        }
    }
}

TEST_F(ConfigLocationsTest, ASystemKeyFileOthersMayWriteOrOfAnotherOwnerIsRefused) {
    const std::filesystem::path key = system / "hxd118tool.key";
    struct Case {
        const char* what;
        mode_t mode;
        bool otherOwner;
        const char* reason;  // nullptr: used
    };
    // 0640 and 0600 are accepted as well: only write access by the group or others matters, not
    // read access.
    const Case cases[] = {
        {"root's, 0644", 0644, false, nullptr},
        {"root's, 0640", 0640, false, nullptr},
        {"root's, 0600", 0600, false, nullptr},
        {"the group may write it", 0664, false, "others than its owner may write it"},
        {"anyone may write it", 0646, false, "others than its owner may write it"},
        {"another user's", 0644, true, "not to root"},
    };
    for (const Case& c : cases) {
        if (c.otherOwner && ::geteuid() != 0) {
            continue;  // only root can give a file away
        }
        WriteConfigFile(key, "EGRET\n");
        ASSERT_EQ(::chmod(key.c_str(), c.mode), 0);
        if (c.otherOwner) {
            // Owner uid 1 differs from root's 0, so the file no longer belongs to the expected
            // owner.
            ASSERT_EQ(::chown(key.c_str(), 1, 1), 0);
        }
        // Under root the expected owner is 0; otherwise it is the running user, who owns every
        // file written here.
        const uid_t owner = ::geteuid() == 0 ? 0 : ::geteuid();
        const auto file = CUserLevelDecision::ReadSystemKeyFile(key, owner);
        if (c.reason == nullptr) {
            // On success the key is the file's text without its line end, and problem stays empty.
            EXPECT_EQ(file.key.value_or(""), "EGRET") << c.what << ": " << file.problem;
            EXPECT_EQ(file.problem, "") << c.what;
        } else {
            EXPECT_FALSE(file.key) << c.what;
            // A refusal leaves key empty and names both the file and the reason in problem.
            EXPECT_NE(file.problem.find(key.string()), std::string::npos) << c.what;
            EXPECT_NE(file.problem.find(c.reason), std::string::npos)
                << c.what << ": " << file.problem;
        }
        std::filesystem::remove(key);
    }
}

}  // namespace
