#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/CScannerHold.h"
#include "support/EndedProcess.h"
#include "support/TestPaths.h"

namespace {

using Holder = CScannerHold::Holder;

std::string Text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A second opener has its own open file, as a second process has, so its lock conflicts
// with the first one even in this process.
TEST(CScannerHold, ASecondHolderIsRefusedAtOnceAndToldWhoHoldsTheScanner) {
    TestPaths::ScopedTempDir folder;
    const auto file = folder.Path() / "scanner.hold";
    std::optional<CScannerHold> first;
    first.emplace(file, Holder::ThisProcess("hxd118ctl", "adjust dokotai"));
    ASSERT_TRUE(first->Held()) << first->Error();
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto start = std::chrono::steady_clock::now();
    const CScannerHold second(file, Holder::ThisProcess("hxd118tool"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(second.Result(), CScannerHold::Outcome::Busy);
    ASSERT_TRUE(second.HeldBy().has_value());
    EXPECT_EQ(second.HeldBy()->Describe(),
              "hxd118ctl (process " + std::to_string(::getpid()) + ", adjust dokotai)");

    // Letting go empties the note, so that the file left behind never names a process that
    // let go; the next holder writes its own.
    first.reset();
    EXPECT_EQ(Text(file), "");
    const CScannerHold third(file, Holder::ThisProcess("hxd118tool"));
    EXPECT_TRUE(third.Held());
    EXPECT_EQ(Text(file), "program=hxd118tool\npid=" + std::to_string(::getpid()) + "\ncommand=\n");
}

// What a refused process makes of the note it finds, while the file is locked by a holder
// that wrote it (or has not yet written its own).
TEST(CScannerHold, OnlyARunningProcessIsNamedAndTheNoteIsShownAsPlainText) {
    const std::string self = std::to_string(::getpid());
    const struct {
        std::string note;
        std::string described;
    } cases[] = {
        {"program=hxd118ctl\npid=" + self + "\ncommand=check all\n",
         "hxd118ctl (process " + self + ", check all)"},
        // A holder killed before it let go left its note; the next one has not written yet.
        {"program=hxd118ctl\npid=" + std::to_string(EndedProcessId()) + "\ncommand=reset\n",
         "another process"},
        {"", "another process"},
        {"program=hxd118ctl\npid=" + self + "x\n", "another process"},
        {"program=\x1B]0;owned\x07\npid=" + self + "\ncommand=a\rb\n",
         "?]0;owned? (process " + self + ", a?b)"},
        {"pid=" + self + "\n" + std::string(5000, 'z'), "a program (process " + self + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.described);
        TestPaths::ScopedTempDir folder;
        const auto file = folder.Path() / "scanner.hold";
        std::ofstream(file, std::ios::binary) << c.note;
        ::chmod(file.c_str(), 0600);
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        const CScannerHold refused(file, Holder::ThisProcess("hxd118tool"));
        ::close(fd);
        EXPECT_EQ(refused.Result(), CScannerHold::Outcome::Busy);
        EXPECT_EQ(refused.HeldBy() ? refused.HeldBy()->Describe() : "another process", c.described);
    }
}

// The lock dies with its process: a holder killed outright leaves the scanner free.
TEST(CScannerHold, AHolderKilledOutrightLetsTheScannerGo) {
    TestPaths::ScopedTempDir folder;
    const auto file = folder.Path() / "scanner.hold";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        const CScannerHold hold(file, Holder::ThisProcess("hxd118ctl", "adjust dokotai"));
        const char held = hold.Held() ? 'y' : 'n';
        if (::write(ready[1], &held, 1) != 1) {
            ::_exit(2);
        }
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(held, 'y');

    {
        const CScannerHold refused(file, Holder::ThisProcess("hxd118tool"));
        EXPECT_EQ(refused.Result(), CScannerHold::Outcome::Busy);
        ASSERT_TRUE(refused.HeldBy().has_value());
        EXPECT_EQ(refused.HeldBy()->processId, child);
        EXPECT_EQ(refused.HeldBy()->command, "adjust dokotai");
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    const CScannerHold next(file, Holder::ThisProcess("hxd118tool"));
    EXPECT_TRUE(next.Held()) << next.Error();
}

// The hold file's folder may be one where another user could plant a name: the note and
// the emptying before it must never reach another file.
TEST(CScannerHold, APlantedHoldFileIsRefusedAndLeftAlone) {
    TestPaths::ScopedTempDir folder;
    const auto victim = folder.Path() / "victim";
    const std::string kept = "not to be emptied\n";
    std::ofstream(victim) << kept;
    const auto link = folder.Path() / "link.hold";
    std::filesystem::create_symlink(victim, link);
    const auto second = folder.Path() / "second.hold";
    std::filesystem::create_hard_link(victim, second);
    const auto directory = folder.Path() / "folder.hold";
    std::filesystem::create_directory(directory);
    const auto fifo = folder.Path() / "fifo.hold";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    for (const auto& file : {link, second, directory, fifo}) {
        SCOPED_TRACE(file.filename().string());
        const CScannerHold hold(file, Holder::ThisProcess("hxd118ctl", "reset"));
        EXPECT_EQ(hold.Result(), CScannerHold::Outcome::Failed);
        EXPECT_NE(hold.Error().find(file.string()), std::string::npos) << hold.Error();
    }
    EXPECT_EQ(Text(victim), kept);
}

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(CScannerHold, TheUserFolderIsAPrivateFolderInTheRuntimeFolder) {
    TestPaths::ScopedTempDir runtime;
    {
        const ScopedVariable variable("XDG_RUNTIME_DIR", runtime.Path().string());
        const auto folder = CScannerHold::UserFolder();
        EXPECT_EQ(folder, runtime.Path() / "hxd118");
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    // Someone else's folder, or a link, in its place is not used.
    TestPaths::ScopedTempDir planted;
    std::filesystem::create_directory_symlink(runtime.Path(), planted.Path() / "hxd118");
    const ScopedVariable variable("XDG_RUNTIME_DIR", planted.Path().string());
    std::string error;
    EXPECT_TRUE(CScannerHold::UserFolder(&error).empty());
    EXPECT_NE(error.find("not a folder owned by this user"), std::string::npos) << error;
}

}  // namespace
