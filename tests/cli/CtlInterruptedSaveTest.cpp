#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "CtlRunner.h"

// The real program, in its own process: the signal must reach hxd118ctl, not the test.
namespace {

std::vector<std::filesystem::path> Files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path().filename());
    }
    return files;
}

// Memory access needs the administrator level: the profile under config gives its key.
pid_t StartSave(const std::filesystem::path& state, const std::filesystem::path& target,
                const std::filesystem::path& config) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        // Nearly 16 MiB, read 256 bytes at a time: long enough to be interrupted.
        ::execl(HXD118_CTL_PROGRAM, "hxd118ctl", "--device", "sim", "--sim-state", state.c_str(),
                "mem", "save", "20000000", "20FFFFFF", target.c_str(), nullptr);
        ::_exit(127);
    }
    return child;
}

// Waits until the save's temporary file exists; false when the program ended first.
bool WaitForTemporary(pid_t child, const std::filesystem::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!Files(folder).empty()) {
            return true;
        }
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(CtlInterruptedSave, NoTemporaryFileOutlivesTheRun) {
    TestPaths::ScopedTempDir dir;
    const auto state = dir.Path() / "state";
    const auto out = dir.Path() / "out";
    std::filesystem::create_directory(out);
    const auto target = out / "ram.dat";
    const auto config = dir.Path() / "config";
    std::filesystem::create_directories(config / "Norvel" / "Corvid-ServiceTool");
    std::ofstream(config / "Norvel" / "Corvid-ServiceTool" / "HXD118 Tool.ini")
        << "[General]\nKey=EGRET\n";
    for (const int signalNumber : {SIGINT, SIGTERM, SIGKILL}) {
        const pid_t child = StartSave(state, target, config);
        ASSERT_GT(child, 0);
        ASSERT_TRUE(WaitForTemporary(child, out)) << "the save ended before it could be stopped";
        ::kill(child, signalNumber);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        if (signalNumber != SIGKILL) {
            EXPECT_TRUE(Files(out).empty())
                << "signal " << signalNumber << ": " << Files(out).front();
            continue;
        }
        // Killed outright, it cannot clean up; the next save of the same file does.
        ASSERT_EQ(Files(out).size(), 1u);
        EXPECT_EQ(Files(out).front().string().rfind(".ram.dat.", 0), 0u);
        CCtlEnvironment administrator;
        administrator.profile = config / "Norvel" / "Corvid-ServiceTool" / "HXD118 Tool.ini";
        const CtlRun next = RunCtl({"--device", "sim", "--sim-state", state.string(), "mem", "save",
                                    "20000000", "20000010", target.string()},
                                   administrator);
        ASSERT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(Files(out), std::vector<std::filesystem::path>{"ram.dat"});
    }
}

}  // namespace
