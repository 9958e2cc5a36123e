#include "platform/LastTrace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/TestPaths.h"

namespace {

// Points the state folder (and home) into the test's own folder for its lifetime.
class ScopedStateHome {
public:
    explicit ScopedStateHome(const std::filesystem::path& folder) {
        Save("XDG_STATE_HOME", state_);
        Save("HOME", home_);
        ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
        ::setenv("HOME", (folder / "home").c_str(), 1);
    }
    ~ScopedStateHome() {
        Restore("XDG_STATE_HOME", state_);
        Restore("HOME", home_);
    }

private:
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
    std::optional<std::string> state_, home_;
};

TEST(LastTrace, RemembersTheAbsolutePathInAPrivateFolder) {
    TestPaths::ScopedTempDir folder;
    ScopedStateHome scope(folder.Path());
    EXPECT_EQ(LastTrace(), std::nullopt);

    RememberLastTrace(folder.Path() / "first.jsonl");
    RememberLastTrace(folder.Path() / "second.jsonl");
    ASSERT_EQ(LastTrace(), folder.Path() / "second.jsonl");

    const std::filesystem::path record = folder.Path() / "state" / "hxd118tool" / "last-trace";
    EXPECT_EQ(LastTraceRecordFile(), record);
    struct stat info {};
    ASSERT_EQ(::stat(record.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Replaced whole: no temporary left beside it.
    int files = 0;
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
    RememberLastTrace("/data/t.jsonl");
    EXPECT_EQ(LastTrace(), std::nullopt);

    std::filesystem::remove(folder.Path() / "state");
    std::filesystem::create_directories(folder.Path() / "state" / "hxd118tool");
    std::ofstream(folder.Path() / "state" / "hxd118tool" / "last-trace") << "not/absolute\n";
    EXPECT_EQ(LastTrace(), std::nullopt);

    // A name with a line break could not be read back as it was: not recorded.
    RememberLastTrace("/data/two\nlines.jsonl");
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

}  // namespace
