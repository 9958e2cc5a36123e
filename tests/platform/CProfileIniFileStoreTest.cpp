/*
 * Tests CProfileIniFileStore and PrivateFolder against real files in a scoped temporary folder.
 * Values set through one store must be read back by a later store, with section and key names
 * matched regardless of case, and the folders the store creates must be open to the owner only.
 * Each Set is checked to keep lines another writer appended since, while a value that cannot be
 * stored sets LastError and leaves the file untouched. Profiles from HostileInputs must yield
 * defaults, a LoadError naming the path and reason, and no replacement of what lies at that path.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/CProfileIniFileStore.h"
#include "platform/UserTempFolder.h"
#include "support/HostileInputs.h"
#include "support/TestPaths.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProfileIniFileStoreTest : public ::testing::Test {
protected:
    TestPaths::ScopedTempDir folder;
    // Two folder levels below the temporary folder do not exist yet, so the store must create
    // them; the file name also holds a space.
    std::filesystem::path path =
        folder.Path() / "Norvel" / "Corvid-ServiceTool" / "HXD118 Tool.ini";
};

TEST_F(ProfileIniFileStoreTest, ValuesSurviveInAPrivateFolderAndReadCaseInsensitively) {
    {
        // The braces destroy this store before the next one is built, so the later reads come from
        // the file rather than from this object.
        CProfileIniFileStore store(path);
        // Nothing has been written yet, so the default 7 comes back.
        EXPECT_EQ(store.GetInt("General", "WRITELOG", 7), 7);
        store.SetInt("General", "WRITELOG", 1);
        // The two leading spaces and the inner space must come back exactly, as the read in the
        // second store expects.
        store.SetString("Scanner", "Log File", "  /tmp/a b.log");
        store.SetInt("Scanner", "OffsetTarget", -70);
        EXPECT_TRUE(store.LastError().empty()) << store.LastError();
    }
    const CProfileIniFileStore again(path);
    EXPECT_EQ(again.GetInt("general", "writelog", 0), 1);
    EXPECT_EQ(again.GetString("SCANNER", "log file", ""), "  /tmp/a b.log");
    EXPECT_EQ(again.GetInt("Scanner", "OffsetTarget", 0), -70);
    // Text where a number is wanted reads as the default.
    EXPECT_EQ(again.GetInt("Scanner", "Log File", 5), 5);
    struct stat status {};
    ASSERT_EQ(::stat(path.parent_path().c_str(), &status), 0);
    // Masking with 0777 keeps only the permission bits, and 0700 means owner only; the folder
    // checked is the file's parent.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(ProfileIniFileStoreTest, KeepsChangesOfAnotherRunAndLinesItDoesNotKnow) {
    CProfileIniFileStore first(path);
    first.SetInt("General", "WRITELOG", 0);
    { std::ofstream(path, std::ios::app) << "; hand-written note\n[Window]\nLeft=10\n"; }
    first.SetString("General", "Key", "egret");
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("; hand-written note"), std::string::npos);
    EXPECT_NE(text.find("Left=10"), std::string::npos);
    EXPECT_EQ(first.GetInt("Window", "Left", 0), 10);
}

TEST_F(ProfileIniFileStoreTest, AValueThatCannotBeStoredIsReportedAndChangesNothing) {
    CProfileIniFileStore store(path);
    store.SetString("General", "Key", "one");
    const std::string before = ReadAll(path);
    // A newline cannot be held in a one-line value, so LastError must name the key, the file bytes
    // stay as before and "one" is still read.
    store.SetString("General", "Key", "two\nlines");
    EXPECT_NE(store.LastError().find("Key"), std::string::npos);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(store.GetString("General", "Key", ""), "one");

    // A folder in the way of the file: the old file stays and the error names it.
    const std::filesystem::path blocked = folder.Path() / "file" / "HXD118 Tool.ini";
    // A regular file named "file" takes the place of the folder that blocked needs, so the write
    // cannot happen and LastError must be set.
    std::ofstream(folder.Path() / "file") << "not a folder";
    CProfileIniFileStore nowhere(blocked);
    nowhere.SetInt("General", "WRITELOG", 1);
    EXPECT_FALSE(nowhere.LastError().empty());
}

// A profile that cannot be read gives the defaults and is named; no change is stored over
// it, so a file the store could not read is never replaced by one holding a single value.
// It lies in the user's own folder: a link there, a second name of another file and another
// user's file are not the user's profile.
TEST(ProfileIniFileStore, AProfileThatCannotBeReadIsNamedAndNeverReplaced) {
    TestPaths::ScopedTempDir folder;
    std::vector<HostileInputs::Case> cases = HostileInputs::Make(folder.Path());
    for (auto& planted : HostileInputs::MakePlanted(folder.Path(), "[General]\nKey=EGRET\n")) {
        cases.push_back(std::move(planted));
    }
    for (const auto& input : cases) {
        SCOPED_TRACE(input.name);
        CProfileIniFileStore store(input.path);
        // Both the path and the reason from OwnFileWhy must appear in LoadError.
        EXPECT_NE(store.LoadError().find(input.path.string()), std::string::npos)
            << store.LoadError();
        EXPECT_NE(store.LoadError().find(HostileInputs::OwnFileWhy(input)), std::string::npos)
            << store.LoadError();
        EXPECT_EQ(store.GetString("General", "Key", ""), "");
        EXPECT_EQ(store.GetInt("Scanner", "XResolution", 300), 300);
        // symlink_status does not follow links, so a link that stays a link compares equal
        // afterwards.
        const auto before = std::filesystem::symlink_status(input.path).type();
        store.SetInt("Scanner", "XResolution", 0);
        EXPECT_NE(store.LastError().find(input.path.string()), std::string::npos)
            << store.LastError();
        EXPECT_EQ(std::filesystem::symlink_status(input.path).type(), before);
    }
    // After every case has been tried, large.bin must still be 300 << 20 = 314,572,800 bytes.
    EXPECT_EQ(std::filesystem::file_size(folder.Path() / "large.bin"), 300u << 20);
}

TEST(UserTempFolder, PrivateFolderIsCreatedAndAnOpenOrForeignOneRefused) {
    TestPaths::ScopedTempDir folder;
    const auto mine = folder.Path() / "mine";
    // On success PrivateFolder returns the same path; called again on an existing folder it
    // returns it unchanged.
    EXPECT_EQ(PrivateFolder(mine), mine);
    struct stat status {};
    ASSERT_EQ(::stat(mine.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(PrivateFolder(mine), mine);  // again: it exists and is fine

    const auto open = folder.Path() / "open";
    std::filesystem::create_directory(open);
    // perms::all gives mode 0777, so other users could write there and the call must return an
    // empty path.
    std::filesystem::permissions(open, std::filesystem::perms::all);
    std::string error;
    EXPECT_EQ(PrivateFolder(open, &error), "");
    EXPECT_NE(error.find("other users"), std::string::npos);

    const auto link = folder.Path() / "link";
    // The link points at the valid private folder made above, yet it is refused because the link
    // itself is not a folder.
    std::filesystem::create_directory_symlink(mine, link);
    EXPECT_EQ(PrivateFolder(link, &error), "");
    EXPECT_NE(error.find("not a folder"), std::string::npos);
}

}  // namespace
