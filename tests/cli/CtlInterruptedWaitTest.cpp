#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "CtlRunner.h"

// The real program in its own process: Ctrl+C must reach hxd118ctl through its signal
// handler, and the time it then takes to end is the user's.
namespace {

using namespace std::chrono_literals;

bool FileHolds(const std::filesystem::path& path, const std::string& text) {
    std::ifstream in(path);
    const std::string content(std::istreambuf_iterator<char>(in), {});
    return content.find(text) != std::string::npos;
}

TEST(CtlInterruptedWait, CtrlCWhileWaitingForTheScannerAfterAResetEndsWithinASecond) {
    TestPaths::ScopedTempDir dir;
    const auto state = dir.Path() / "state";
    const auto config = dir.Path() / "sim.json";
    // A scanner that takes a minute to come back: without the interrupt the wait would last.
    std::ofstream(config) << R"({"resetDelayMs": 60000})";
    const auto trace = dir.Path() / "reset.trace";
    // Resetting may need a key: the profile under config gives the administrator's.
    const auto profileFolder = dir.Path() / "config" / "Norvel" / "Corvid-ServiceTool";
    std::filesystem::create_directories(profileFolder);
    std::ofstream(profileFolder / "HXD118 Tool.ini") << "[General]\nKey=EGRET\n";

    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[0]);
        ::dup2(pipe[1], STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::setenv("TMPDIR", dir.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.Path() / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir.Path() / "state-home").c_str(), 1);
        ::execl(HXD118_CTL_PROGRAM, "hxd118ctl", "--device", "sim", "--sim-state", state.c_str(),
                "--sim-config", config.c_str(), "--trace", trace.c_str(), "reset", nullptr);
        ::_exit(127);
    }
    ::close(pipe[1]);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The trace shows when the reset (vendor command C7h) has been answered.
    const std::string reset = "\"cdb\":\"FF00C7";
    while (!FileHolds(trace, reset) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(FileHolds(trace, reset)) << "the reset was not sent";
    std::this_thread::sleep_for(300ms);  // well inside the wait of twelve seconds and more
    const auto interrupted = std::chrono::steady_clock::now();
    ::kill(child, SIGINT);
    std::string err;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        err.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const auto took = std::chrono::steady_clock::now() - interrupted;

    EXPECT_LT(took, 1s);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_NE(err.find("Interrupted by SIGINT"), std::string::npos) << err;
    EXPECT_NE(err.find("The scanner was reset and restarts on its own; 'hxd118ctl identify' "
                       "shows when it is back."),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("No Devices Found."), std::string::npos) << err;
}

}  // namespace
