// The state folder is written when something in it changed, and a process killed at any
// point while writing leaves a folder that loads whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SimRig.h"
#include "sim/CSimState.h"

extern char** environ;

namespace {

using Bytes = std::vector<Byte>;

SimRig::Reply WriteFlashAt(SimRig& rig, std::uint32_t address, const Bytes& data) {
    return rig.Out({0x2D, 0, Byte(address >> 24), Byte(address >> 16), Byte(address >> 8),
                    Byte(address), 0, Byte(data.size() >> 8), Byte(data.size()), 0},
                   data);
}

SimRig::Reply EraseBlock(SimRig& rig, std::uint32_t address) {
    return rig.None({0x2C, 0, Byte(address >> 24), Byte(address >> 16), Byte(address >> 8),
                     Byte(address), 0, 0, 0, 0});
}

// Counts the files moved into their place in a folder, by name: each atomic replacement is one.
class RenameCounter {
public:
    explicit RenameCounter(const std::filesystem::path& folder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // The temporary names' events come between, so that the kernel never merges two
        // renames onto the same name into one event.
        watch_ = inotify_add_watch(fd_, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~RenameCounter() { ::close(fd_); }
    bool Ok() const { return fd_ >= 0 && watch_ >= 0; }

    // The renames since the last call.
    std::map<std::string, int> Take() {
        std::map<std::string, int> counts;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // A temporary file takes the old one's name when the two are exchanged.
                const std::string name = event->len > 0 ? event->name : "";
                if ((event->mask & IN_MOVED_TO) != 0 && name.find(".tmp.") == std::string::npos) {
                    ++counts[name];
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return counts;
    }

private:
    int fd_;
    int watch_ = -1;
};

// Bytes this process has handed to write calls so far.
std::uint64_t BytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") {
            return value;
        }
    }
    return 0;
}

TEST(SimStateSaving, OnlyWhatChangedIsRewritten) {
    SimRig rig;
    RenameCounter renames(rig.Dir());
    ASSERT_TRUE(renames.Ok());

    // A firmware load's pattern: erase a block, program it in 1 KB pieces, for four blocks.
    // The flash changes with every command; the rest of the state never does. Each block
    // file is made whole once and then written where it changes: rewriting the block for
    // every piece would write 4 * 65 * 64 KiB, 16 MiB.
    const std::uint64_t writtenBefore = BytesWritten();
    for (std::uint32_t block = 0; block < 4; ++block) {
        const std::uint32_t start = 0x10000000 + block * 0x10000;
        ASSERT_TRUE(EraseBlock(rig, start).result.good);
        for (std::uint32_t offset = 0; offset < 0x10000; offset += 1024) {
            ASSERT_TRUE(
                WriteFlashAt(rig, start + offset, Bytes(1024, Byte(offset >> 10))).result.good);
        }
    }
    auto counts = renames.Take();
    EXPECT_EQ(counts["state.json"], 0);
    EXPECT_EQ(counts["ram.bin"], 0);
    EXPECT_EQ(counts["flash-01.bin"] + counts["flash-02.bin"] + counts["flash-03.bin"] +
                  counts["flash-04.bin"],
              4);
    EXPECT_LT(BytesWritten() - writtenBefore, 1024u * 1024u);

    struct Step {
        const char* name;
        std::function<SimRig::Reply(SimRig&)> run;
        std::map<std::string, int> renamed;
    };
    const std::vector<Step> steps = {
        {"a scale rate written",
         [](SimRig& r) {
             return r.Out({0xFF, 0, 0x44, 0, 0, 0, 0, 0, 2, 0}, {0x81, 0x00});
         },
         {{"state.json", 1}}},
        {"the same scale rate again",
         [](SimRig& r) {
             return r.Out({0xFF, 0, 0x44, 0, 0, 0, 0, 0, 2, 0}, {0x81, 0x00});
         },
         {}},
        {"a read",
         [](SimRig& r) {
             return r.In({0xFF, 0, 0x43, 0, 0, 0, 0, 0, 2, 0}, 2);
         },
         {}},
        {"RAM written",
         [](SimRig& r) {
             return r.Out({0x3C, 0, 0x20, 0, 0x0F, 0xFE, 0, 0, 4, 0}, {1, 2, 3, 4});
         },
         {{"ram.bin", 1}}},
        {"the same RAM bytes again",
         [](SimRig& r) {
             return r.Out({0x3C, 0, 0x20, 0, 0x0F, 0xFE, 0, 0, 4, 0}, {1, 2, 3, 4});
         },
         {}},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(step.run(rig).result.good) << step.name;
        EXPECT_EQ(renames.Take(), step.renamed) << step.name;
    }

    rig.Restart();
    // The pieces written in place are what the next run reads.
    EXPECT_EQ(rig.In({0x2E, 0, 0x10, 0x03, 0xF4, 0, 0, 0x04, 0, 0}, 1024).data,
              Bytes(1024, Byte(0x3D)));
    EXPECT_EQ(rig.In({0xFF, 0, 0x43, 0, 0, 0, 0, 0, 2, 0}, 2).data, (Bytes{0x81, 0x00}));
    EXPECT_EQ(rig.In({0x3B, 0, 0x20, 0, 0x0F, 0xFE, 0, 0, 4, 0}, 4).data, (Bytes{1, 2, 3, 4}));
}

// A state file that was deleted or damaged behind the scanner's back is written again at the
// next change, even one that leaves state.json's contents as they were.
TEST(SimStateSaving, AMissingOrDamagedStateFileIsRewrittenAtTheNextChange) {
    SimRig rig;
    std::filesystem::remove(rig.Dir() / "state.json");
    ASSERT_TRUE(WriteFlashAt(rig, 0x100F8000, {0x12}).result.good);
    EXPECT_TRUE(std::filesystem::exists(rig.Dir() / "state.json"));

    std::ofstream(rig.Dir() / "state.json") << "{ damaged";
    ASSERT_TRUE(rig.Scanner().TryLock());  // the holder rereads the folder
    ASSERT_TRUE(WriteFlashAt(rig, 0x100F8001, {0x34}).result.good);
    rig.Scanner().Unlock();
    EXPECT_NO_THROW(rig.Restart());
}

// ---- killed while writing ----

constexpr const char* kWriterFolder = "HXD118_STATE_WRITER_FOLDER";
constexpr std::uint32_t kPiece = 0x10010000;
constexpr std::size_t kSerialOffset = 108;

// The child's work until it is killed: the serial number and a flash piece, each rewritten
// again and again with one letter or byte throughout.
[[noreturn]] void WriteUntilKilled(const std::filesystem::path& folder) {
    CSimScanner scanner(folder);
    auto send = [&](const Bytes& cdb, SimDirection direction, Bytes data) {
        SimExchange e;
        e.cdb = cdb;
        e.direction = direction;
        if (direction == SimDirection::In) {
            e.dataIn = data;
        } else {
            e.dataOut = data;
        }
        scanner.Execute(e);
    };
    const Bytes readService = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
    Bytes service(128);
    {
        SimExchange read;
        read.cdb = readService;
        read.direction = SimDirection::In;
        read.dataIn = service;
        scanner.Execute(read);
    }
    for (unsigned round = 0;; ++round) {
        // Lower case: a new scanner's own serial number starts with upper-case letters, and a
        // child killed before its first write leaves that one.
        std::fill_n(service.begin() + kSerialOffset, 15, Byte('a' + round % 26));
        service[kSerialOffset + 15] = 0;
        send({0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}, SimDirection::Out, service);
        send({0x2C, 0, 0x10, 0x01, 0, 0, 0, 0, 0, 0}, SimDirection::None, {});
        send({0x2D, 0, 0x10, 0x01, 0, 0, 0, 0x04, 0, 0}, SimDirection::Out,
             Bytes(1024, Byte(round)));
    }
}

TEST(SimStateSaving, AProcessKilledWhileWritingLeavesAWholeState) {
    if (const char* folder = std::getenv(kWriterFolder)) {
        WriteUntilKilled(folder);
    }
    TestPaths::ScopedTempDir dir;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter =
        "--gtest_filter=SimStateSaving.AProcessKilledWhileWritingLeavesAWholeState";
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    environment.push_back(std::string(kWriterFolder) + "=" + dir.Path().string());
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delayMs(30, 250);
    int sawWork = 0;
    for (int round = 0; round < 12; ++round) {
        std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                                   const_cast<char*>(filter.c_str()), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned =
            posix_spawn(&child, program.c_str(), &quiet, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&quiet);
        ASSERT_EQ(spawned, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);  // the child this test started
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;

        if (!CSimState::Exists(dir.Path())) continue;  // killed before its first save
        std::unique_ptr<CSimScanner> scanner;
        ASSERT_NO_THROW(scanner = std::make_unique<CSimScanner>(dir.Path())) << "round " << round;
        SimExchange read;
        Bytes service(128);
        const Bytes readService = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
        read.cdb = readService;
        read.direction = SimDirection::In;
        read.dataIn = service;
        ASSERT_TRUE(scanner->Execute(read).good);
        const Byte letter = service[kSerialOffset];
        if (letter >= 'a' && letter <= 'z') {
            ++sawWork;
            EXPECT_EQ(Bytes(service.begin() + kSerialOffset, service.begin() + kSerialOffset + 15),
                      Bytes(15, letter))
                << "round " << round;
        }
        Bytes piece(1024);
        const Bytes readPiece = {0x2E, 0, 0x10, 0x01, 0, 0, 0, 0x04, 0, 0};
        read.cdb = readPiece;
        read.dataIn = piece;
        ASSERT_TRUE(scanner->Execute(read).good);
        EXPECT_EQ(piece, Bytes(1024, piece[0])) << "round " << round;
    }
    EXPECT_GT(sawWork, 0) << "no writer got as far as its first change";
}

}  // namespace
