/*
 * Tests the record of the last trace written. RememberLastTrace stores an absolute path in a file
 * under the user's state folder, LastTrace reads it back or yields nullopt, and
 * WhyNotARecordedTrace judges whether an opened file begins as a trace does. ScopedStateHome
 * points XDG_STATE_HOME and HOME into each test's temporary folder and restores them afterwards,
 * so every test starts without a record. The cases cover the private folder mode, relative names,
 * the HOME fallback, failures that are swallowed, folders open to others, and records replaced by
 * links or by other users' files.
 */
#include "platform/LastTrace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "device/CTraceLine.h"
#include "support/HostileInputs.h"
#include "support/TestPaths.h"

namespace {

// Points the state folder (and home) into the test's own folder for its lifetime.
class ScopedStateHome {
public:
    // Both values are saved before they are overwritten, so the destructor can put back exactly
    // what the process had.
    explicit ScopedStateHome(const std::filesystem::path& folder) {
        Save("XDG_STATE_HOME", state_);
        Save("HOME", home_);
        ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
        ::setenv("HOME", (folder / "home").c_str(), 1);
    }
    // Runs even when an assertion ends the test early, so later tests never inherit the temporary
    // folders.
    ~ScopedStateHome() {
        Restore("XDG_STATE_HOME", state_);
        Restore("HOME", home_);
    }

private:
    // An unset variable leaves the slot empty, and Restore reads an empty slot as "unset it
    // again".
    static void Save(const char* name, std::optional<std::string>& slot) {
        if (const char* value = std::getenv(name)) {
            slot = value;
        }
    }
    static void Restore(const char* name, const std::optional<std::string>& slot) {
        if (slot) {
            ::setenv(name, slot->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // nullopt means the variable was not set before the test began.
    std::optional<std::string> state_, home_;
};

TEST(LastTrace, RemembersTheAbsolutePathInAPrivateFolder) {
    TestPaths::ScopedTempDir folder;
    ScopedStateHome scope(folder.Path());
    EXPECT_EQ(LastTrace(), std::nullopt);

    // The second call replaces the first, so only the later path must come back.
    RememberLastTrace(folder.Path() / "first.jsonl");
    RememberLastTrace(folder.Path() / "second.jsonl");
    ASSERT_EQ(LastTrace(), folder.Path() / "second.jsonl");

    // The record sits at $XDG_STATE_HOME/hxd118tool/last-trace.
    const std::filesystem::path record = folder.Path() / "state" / "hxd118tool" / "last-trace";
    EXPECT_EQ(LastTraceRecordFile(), record);
    struct stat info {};
    ASSERT_EQ(::stat(record.parent_path().c_str(), &info), 0);
    // Only the permission bits are compared, masked with 0777, and the folder must allow the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Replaced whole: no temporary left beside it.
    int files = 0;
    // Exactly one entry in the folder shows the record was written whole and no temporary file was
    // left beside it.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(record.parent_path())) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(LastTrace, ARelativeTraceNameIsRecordedAbsolute) {
    TestPaths::ScopedTempDir folder;
    ScopedStateHome scope(folder.Path());
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    RememberLastTrace("run.jsonl");
    // The working folder is put back right after the call and before any check, so later tests run
    // from where they started.
    std::filesystem::current_path(before);
    EXPECT_EQ(LastTrace(), folder.Path() / "run.jsonl");
}

TEST(LastTrace, WithoutXdgStateHomeItLivesUnderTheHomeFolder) {
    TestPaths::ScopedTempDir folder;
    ScopedStateHome scope(folder.Path());
    ::setenv("XDG_STATE_HOME", "relative/ignored", 1);
    RememberLastTrace("/data/t.jsonl");
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "home/.local/state/hxd118tool/last-trace"));
    EXPECT_EQ(LastTrace(), std::filesystem::path("/data/t.jsonl"));
}

TEST(LastTrace, FailuresAreIgnoredAndABadRecordReadsAsNone) {
    TestPaths::ScopedTempDir folder;
    ScopedStateHome scope(folder.Path());
    // The state folder is a file: nothing can be recorded, and nothing throws.
    std::ofstream(folder.Path() / "state") << "in the way";
    // A regular file stands where the state folder must be created; the call has to return without
    // throwing.
    RememberLastTrace("/data/t.jsonl");
    EXPECT_EQ(LastTrace(), std::nullopt);

    std::filesystem::remove(folder.Path() / "state");
    std::filesystem::create_directories(folder.Path() / "state" / "hxd118tool");
    // A record that holds a relative path reads as no record at all.
    std::ofstream(folder.Path() / "state" / "hxd118tool" / "last-trace") << "not/absolute\n";
    EXPECT_EQ(LastTrace(), std::nullopt);

    // A name with a line break could not be read back as it was: not recorded.
    RememberLastTrace("/data/two\nlines.jsonl");
    // The name with a line break is refused, so the relative record from before is still there and
    // still reads as none.
    EXPECT_EQ(LastTrace(), std::nullopt);
}

TEST(LastTrace, AFolderOpenToOthersIsNotUsed) {
    TestPaths::ScopedTempDir folder;
    ScopedStateHome scope(folder.Path());
    std::filesystem::create_directories(folder.Path() / "state" / "hxd118tool");
    ::chmod((folder.Path() / "state" / "hxd118tool").c_str(), 0777);
    RememberLastTrace("/data/t.jsonl");
    EXPECT_EQ(LastTrace(), std::nullopt);
}

// The record lies where someone else may have put something in its place: only the user's own
// small regular file is read, anything else is said with the reason and at once.
TEST(LastTrace, ARecordThatIsNotTheUsersOwnFileIsRefusedWithTheReason) {
    TestPaths::ScopedTempDir folder;
    ScopedStateHome scope(folder.Path());
    // A valid record is made first, so the folder that LastTraceRecordFile names already exists
    // for each planted case.
    RememberLastTrace(folder.Path() / "t.jsonl");
    const std::filesystem::path record = LastTraceRecordFile();
    std::vector<HostileInputs::Case> cases = HostileInputs::Make(folder.Path());
    // The planted files hold an absolute path line, so only the checks on the file itself can
    // cause a refusal, not its content.
    for (auto& planted : HostileInputs::MakePlanted(folder.Path(), "/etc/shadow\n")) {
        cases.push_back(std::move(planted));
    }
    // The peak memory growth over all cases must stay under 50 MB.
    const long before = HostileInputs::PeakMemoryMb();
    for (const auto& input : cases) {
        std::filesystem::remove(record);
        if (input.name == "hard link") {
            std::filesystem::create_hard_link(input.path, record);
        } else if (input.name == "another user's file") {
            std::filesystem::copy_file(input.path, record);
            // Ownership moves to uid and gid 65534, so the copy is no longer the running user's
            // file.
            ASSERT_EQ(::chown(record.c_str(), 65534, 65534), 0);
        } else {
            // Whatever stands under the record's name: a link to the case's file.
            std::filesystem::create_symlink(input.path, record);
        }
        const auto start = std::chrono::steady_clock::now();
        std::string problem;
        EXPECT_EQ(LastTrace(&problem), std::nullopt) << input.name;
        // Each refusal must come within a second, so no case, whatever stands behind it, can make
        // the read wait.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << input.name;
        // The message must name the record's path as well as the reason.
        EXPECT_NE(problem.find(record.string()), std::string::npos) << problem;
        // Every case other than the two named ones was planted as a symbolic link, so the message
        // must say so.
        const char* why = input.name == "hard link"             ? "hard link"
                          : input.name == "another user's file" ? "another user"
                                                                : "symbolic link";
        EXPECT_NE(problem.find(why), std::string::npos) << problem;
    }
    EXPECT_LT(HostileInputs::PeakMemoryMb() - before, 50);
}

// What the record names is taken only when it starts as a trace does.
TEST(LastTrace, OnlyAFileThatStartsWithATraceHeaderIsARecordedTrace) {
    TestPaths::ScopedTempDir folder;
    CTraceHeader header;
    header.program = "hxd118ctl";
    header.version = "1.0";
    header.revision = "abc";
    header.started = "2026-12-14T01:23:45.678Z";
    // An empty reason marks a file that must count as a recorded trace.
    const struct {
        const char* name;
        std::string text;
        const char* why;  // empty: a recorded trace
    } cases[] = {
        {"trace", CTraceLine::EncodeHeader(header) + "\n{}\n", ""},
        {"key file", "HERON-SECRET-7731\n", "not a trace"},
        {"results file", "{\"serial\":\"A1\",\"verdict\":\"pass\"}\n", "not a trace"},
        {"one long line", std::string(10000, 'x'), "first line"},
        {"empty", "", "first line"},
    };
    for (const auto& c : cases) {
        const auto path = folder.Path() / c.name;
        // Written in binary mode so each case's bytes reach the file unchanged.
        std::ofstream(path, std::ios::binary) << c.text;
        // Opened with a 1 MiB limit (1u << 20) and only the user's own links allowed; the
        // assertion makes sure the open succeeds, so WhyNotARecordedTrace alone decides the case.
        const CInputFile::Opened file =
            CInputFile::Open(path, 1u << 20, CInputFile::Links::OwnOnly);
        ASSERT_TRUE(file.Ok()) << file.Outcome().error;
        const std::string why = WhyNotARecordedTrace(path, file);
        // A long line with no line break and an empty file both fail on the first line; the other
        // readable lines fail as not a trace.
        if (*c.why == '\0') {
            EXPECT_EQ(why, "") << c.name;
        } else {
            EXPECT_NE(why.find(path.string()), std::string::npos) << why;
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}

}  // namespace
