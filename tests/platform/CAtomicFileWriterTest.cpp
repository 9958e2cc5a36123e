#include "platform/CAtomicFileWriter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/EndedProcess.h"
#include "support/TestPaths.h"

namespace {

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t FileCount(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

TEST(CAtomicFileWriter, TheTargetChangesOnlyOnCommit) {
    TestPaths::ScopedTempDir dir;
    const auto target = dir.Path() / "image.bmp";
    std::ofstream(target) << "old";

    {
        CAtomicFileWriter abandoned(target);
        ASSERT_TRUE(abandoned.IsOpen()) << abandoned.Error();
        EXPECT_TRUE(abandoned.Write("half", 4));
        EXPECT_EQ(Contents(target), "old");
        EXPECT_EQ(FileCount(dir.Path()), 2u);
    }
    EXPECT_EQ(Contents(target), "old");
    EXPECT_EQ(FileCount(dir.Path()), 1u);

    CAtomicFileWriter writer(target);
    EXPECT_TRUE(writer.Write("new ", 4));
    EXPECT_TRUE(writer.Write("bytes", 5));
    EXPECT_EQ(Contents(target), "old");
    EXPECT_TRUE(writer.Commit()) << writer.Error();
    EXPECT_TRUE(writer.Error().empty());
    EXPECT_EQ(Contents(target), "new bytes");
    EXPECT_EQ(FileCount(dir.Path()), 1u);

    // A committed writer is closed.
    EXPECT_FALSE(writer.Write("x", 1));
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(Contents(target), "new bytes");
}

TEST(CAtomicFileWriter, FailuresNameTheFileAndLeaveNothingBehind) {
    TestPaths::ScopedTempDir dir;
    CAtomicFileWriter missingFolder(dir.Path() / "missing" / "a.tif");
    EXPECT_FALSE(missingFolder.IsOpen());
    EXPECT_FALSE(missingFolder.Write("x", 1));
    EXPECT_FALSE(missingFolder.Commit());
    EXPECT_NE(missingFolder.Error().find("a.tif: cannot create"), std::string::npos)
        << missingFolder.Error();

    // A folder where the file should go is refused before anything is written.
    std::filesystem::create_directory(dir.Path() / "taken.bmp");
    CAtomicFileWriter taken(dir.Path() / "taken.bmp");
    EXPECT_FALSE(taken.IsOpen());
    EXPECT_FALSE(taken.Write("x", 1));
    EXPECT_FALSE(taken.Commit());
    EXPECT_NE(taken.Error().find("taken.bmp: cannot write: it is a folder"), std::string::npos)
        << taken.Error();
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "taken.bmp"));
    EXPECT_EQ(FileCount(dir.Path()), 1u);
}

bool IsCharacterDevice(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// Devices are written in place: renaming over them would replace the device node with a
// regular file (as root, /dev/null would be gone for every program).
TEST(CAtomicFileWriter, CharacterDevicesAreWrittenInPlace) {
    ASSERT_TRUE(IsCharacterDevice("/dev/null"));
    {
        CAtomicFileWriter writer("/dev/null");
        ASSERT_TRUE(writer.IsOpen()) << writer.Error();
        EXPECT_TRUE(writer.WritesInPlace());
        EXPECT_TRUE(writer.Write("discarded", 9));
        EXPECT_TRUE(writer.Commit()) << writer.Error();
    }
    EXPECT_TRUE(IsCharacterDevice("/dev/null"));
    EXPECT_TRUE(Contents("/dev/null").empty());

    // A device that refuses the bytes is a failure, and it stays the device it was.
    if (IsCharacterDevice("/dev/full")) {
        CAtomicFileWriter full("/dev/full");
        ASSERT_TRUE(full.IsOpen()) << full.Error();
        EXPECT_FALSE(full.Write("x", 1));
        EXPECT_FALSE(full.Commit());
        EXPECT_NE(full.Error().find("/dev/full: cannot write"), std::string::npos) << full.Error();
        EXPECT_TRUE(IsCharacterDevice("/dev/full"));
    }
}

TEST(CAtomicFileWriter, APipeReceivesTheBytesAndStaysAPipe) {
    TestPaths::ScopedTempDir dir;
    const auto fifo = dir.Path() / "to-reader";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = Contents(fifo); });
    {
        CAtomicFileWriter writer(fifo);
        ASSERT_TRUE(writer.IsOpen()) << writer.Error();
        EXPECT_TRUE(writer.Write("through the pipe", 16));
        EXPECT_TRUE(writer.Commit()) << writer.Error();
    }
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(FileCount(dir.Path()), 1u);
}

// A link stays a link: the file it leads to is replaced, also through a chain of links,
// a relative link into another folder, and a dangling one (which creates its target).
TEST(CAtomicFileWriter, SymbolicLinksAreFollowedToTheFileTheyName) {
    TestPaths::ScopedTempDir dir;
    std::filesystem::create_directory(dir.Path() / "real");
    std::ofstream(dir.Path() / "real" / "dump.dat") << "old";
    std::filesystem::create_symlink("real/dump.dat", dir.Path() / "direct");
    std::filesystem::create_symlink(dir.Path() / "direct", dir.Path() / "chained");
    std::filesystem::create_symlink("real/new.dat", dir.Path() / "dangling");
    struct Case {
        const char* link;
        const char* file;
    };
    const Case cases[] = {
        {"direct", "real/dump.dat"}, {"chained", "real/dump.dat"}, {"dangling", "real/new.dat"}};
    for (const auto& c : cases) {
        const std::string bytes = std::string("via ") + c.link;
        CAtomicFileWriter writer(dir.Path() / c.link);
        ASSERT_TRUE(writer.IsOpen()) << writer.Error();
        EXPECT_FALSE(writer.WritesInPlace());
        EXPECT_EQ(writer.Target(), dir.Path() / c.file);
        EXPECT_TRUE(writer.Write(bytes.data(), bytes.size()));
        EXPECT_TRUE(writer.Commit()) << writer.Error();
        EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / c.link)) << c.link;
        EXPECT_EQ(Contents(dir.Path() / c.file), bytes);
    }
    EXPECT_EQ(FileCount(dir.Path() / "real"), 2u);

    // A loop of links cannot lead to a file.
    std::filesystem::create_symlink("loop-b", dir.Path() / "loop-a");
    std::filesystem::create_symlink("loop-a", dir.Path() / "loop-b");
    CAtomicFileWriter loop(dir.Path() / "loop-a");
    EXPECT_FALSE(loop.IsOpen());
    EXPECT_NE(loop.Error().find("loop-a"), std::string::npos) << loop.Error();
}

TEST(CAtomicFileWriter, OtherKindsOfFileAreRefused) {
    TestPaths::ScopedTempDir dir;
    const auto socketPath = dir.Path() / "control.sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    CAtomicFileWriter writer(socketPath);
    ::close(fd);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_NE(writer.Error().find("not a regular file, character device or pipe"),
              std::string::npos)
        << writer.Error();
    EXPECT_EQ(FileCount(dir.Path()), 1u);
}

bool WriteAndCommit(const std::filesystem::path& target, const std::string& text,
                    std::string* error = nullptr,
                    CAtomicFileWriter::Links links = CAtomicFileWriter::Links::Follow) {
    CAtomicFileWriter writer(target, links);
    const bool done = writer.IsOpen() && writer.Write(text.data(), text.size()) && writer.Commit();
    if (error != nullptr) {
        *error = writer.Error();
    }
    return done;
}

struct stat StatOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// Replacing a file never opens it to more people than before, nor to fewer.
TEST(CAtomicFileWriter, AReplacedFileKeepsItsPermissions) {
    TestPaths::ScopedTempDir dir;
    const auto target = dir.Path() / "flash.bin";
    for (const mode_t mode : {0600, 0640, 0604, 0660, 0700, 0644}) {
        std::ofstream(target) << "old";
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(WriteAndCommit(target, "new"));
        EXPECT_EQ(Contents(target), "new");
        EXPECT_EQ(StatOf(target).st_mode & 07777, mode) << std::oct << mode;
    }
}

// Only root may give a file to another owner: as root the replaced file keeps both its
// owner and its group, as a user it keeps the group (one of the user's own here).
TEST(CAtomicFileWriter, AReplacedFileKeepsItsOwnerAndGroupWhereItMay) {
    TestPaths::ScopedTempDir dir;
    const auto target = dir.Path() / "dokotai.dat";
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0660), 0);
    const uid_t owner = ::geteuid() == 0 ? 65534 : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
    ASSERT_EQ(::chown(target.c_str(), owner, group), 0);
    ASSERT_TRUE(WriteAndCommit(target, "new"));
    const struct stat info = StatOf(target);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(info.st_mode & 07777, 0660u);
}

// What the user may not write, or what has other names, is refused and stays as it was.
TEST(CAtomicFileWriter, ReadOnlyFilesAndFilesWithOtherNamesAreRefused) {
    TestPaths::ScopedTempDir dir;
    const auto readOnly = dir.Path() / "read-only.bin";
    std::ofstream(readOnly) << "old";
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const auto linked = dir.Path() / "linked.bin";
    std::ofstream(linked) << "old";
    std::filesystem::create_hard_link(linked, dir.Path() / "other-name.bin");
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {readOnly, "read-only"},
        {linked, "hard link"},
    };
    for (const auto& [target, why] : cases) {
        std::string error;
        EXPECT_FALSE(WriteAndCommit(target, "new", &error)) << target;
        EXPECT_NE(error.find(target.string()), std::string::npos) << error;
        EXPECT_NE(error.find(why), std::string::npos) << error;
        EXPECT_EQ(Contents(target), "old");
    }
    EXPECT_EQ(Contents(dir.Path() / "other-name.bin"), "old");
    EXPECT_EQ(FileCount(dir.Path()), 3u);
}

// Root may write any file, so a user's refusal is shown by a child that is a user.
TEST(CAtomicFileWriter, AFileOfAnotherUserIsRefusedToAUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to become another user";
    }
    TestPaths::ScopedTempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const auto target = dir.Path() / "root.bin";
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        std::string error;
        const bool written = WriteAndCommit(target, "new", &error);
        ::_exit(!written && error.find("Permission denied") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Contents(target), "old");
}

// In the tool's own folders a link or anything but a regular file under a file's name can
// only have been put there: it is refused, and what it leads to stays as it was.
TEST(CAtomicFileWriter, LinksAreRefusedInTheToolsOwnFolders) {
    TestPaths::ScopedTempDir dir;
    const auto victim = dir.Path() / "victim.txt";
    std::ofstream(victim) << "keep me";
    const auto link = dir.Path() / "HXD118 Tool.ini";
    std::filesystem::create_symlink(victim, link);
    const auto fifo = dir.Path() / "dokotai.dat";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& [target, why] : {std::pair{link, "symbolic link"}, std::pair{fifo, "FIFO"}}) {
        std::string error;
        EXPECT_FALSE(WriteAndCommit(target, "new", &error, CAtomicFileWriter::Links::Refuse));
        EXPECT_NE(error.find(why), std::string::npos) << error;
    }
    EXPECT_EQ(Contents(victim), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(FileCount(dir.Path()), 3u);
}

// A program's own handler, or an ignored signal, is not taken over.
TEST(CAtomicFileWriter, SignalsTheProgramHandlesStayItsOwn) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGINT, SIG_IGN);
        ::signal(SIGHUP, [](int) {});
        bool kept = false;
        {
            TestPaths::ScopedTempDir dir;
            CAtomicFileWriter writer(dir.Path() / "x.dat");
            kept = ::signal(SIGINT, SIG_IGN) == SIG_IGN && ::signal(SIGHUP, SIG_DFL) != SIG_DFL &&
                   ::signal(SIGTERM, SIG_DFL) != SIG_DFL;  // taken by the writer
        }
        ::_exit(kept ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(CAtomicFileWriter, LeftoversOfKilledWritersAreRemovedByTheNextOne) {
    TestPaths::ScopedTempDir dir;
    const auto target = dir.Path() / "dump.dat";
    const std::string ended = std::to_string(EndedProcessId());
    const std::string running = std::to_string(::getppid());
    const auto stale = dir.Path() / (".dump.dat." + ended + ".0.0badf00d.tmp");
    // Kept: a live writer's file, another target's leftover, and names that only look alike.
    const std::filesystem::path kept[] = {
        dir.Path() / (".dump.dat." + running + ".0.0badf00d.tmp"),
        dir.Path() / (".other.dat." + ended + ".0.0badf00d.tmp"),
        dir.Path() / (".dump.dat." + ended + ".0.0badf00d.tmp.keep"),
        dir.Path() / ".dump.dat.notapid.tmp",
    };
    std::ofstream(stale) << "left by a killed run";
    for (const auto& path : kept) {
        std::ofstream(path) << "keep";
    }

    CAtomicFileWriter writer(target);
    ASSERT_TRUE(writer.IsOpen()) << writer.Error();
    EXPECT_TRUE(writer.Commit()) << writer.Error();
    EXPECT_FALSE(std::filesystem::exists(stale));
    for (const auto& path : kept) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
}

// SIGINT and SIGTERM end the process as before, but its temporary files go with it; the
// writer sees to that without the program asking.
TEST(CAtomicFileWriter, AnInterruptedSaveLeavesNoTemporaryFile) {
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        TestPaths::ScopedTempDir dir;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CAtomicFileWriter writer(dir.Path() / "big.dat");
            const std::string block(65536, 'x');
            const bool written = writer.Write(block.data(), block.size());
            const char signal = written ? 'w' : 'f';
            [[maybe_unused]] const auto sent = ::write(ready[1], &signal, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char state = 0;
        ASSERT_EQ(::read(ready[0], &state, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(state, 'w');
        EXPECT_EQ(FileCount(dir.Path()), 1u);  // the temporary file, mid-save
        ::kill(child, signalNumber);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(FileCount(dir.Path()), 0u) << "signal " << signalNumber;
    }
}

}  // namespace

namespace {

// A private file is the user's alone whether it is new or replaces one open to others.
TEST(CAtomicFileWriter, APrivateFileIsTheUsersAloneNewOrReplaced) {
    TestPaths::ScopedTempDir dir;
    const mode_t oldMask = ::umask(0);
    for (const bool existed : {false, true}) {
        const auto target = dir.Path() / (existed ? "replaced.tar.gz" : "new.tar.gz");
        if (existed) {
            std::ofstream(target) << "old";
            ::chmod(target.c_str(), 0666);
        }
        CAtomicFileWriter writer(target, CAtomicFileWriter::Links::Follow,
                                 CAtomicFileWriter::Access::Private);
        ASSERT_TRUE(writer.Write("data", 4)) << writer.Error();
        ASSERT_TRUE(writer.Commit()) << writer.Error();
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << target;
    }
    ::umask(oldMask);
}

}  // namespace
