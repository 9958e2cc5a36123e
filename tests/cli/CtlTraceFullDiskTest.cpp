#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "device/CTraceLine.h"
#include "support/TestPaths.h"

// The real program in a process of its own, under a file size limit that stands for a full
// disk: the limit is the process's, and the test's own files must not be cut by it.
namespace {

struct Ended {
    int status = -1;
    std::string err;
};

// Runs hxd118ctl with the arguments; every file it writes may grow to at most limit bytes.
Ended RunLimited(const std::filesystem::path& home, std::vector<std::string> args, rlim_t limit) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home / "state-home").c_str(), 1);
        ::setenv("TMPDIR", home.c_str(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(pipe[1], STDERR_FILENO);
        // Past the limit a write fails with EFBIG, as one on a full disk fails with ENOSPC.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
        std::vector<char*> argv{const_cast<char*>("hxd118ctl")};
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        ::execv(HXD118_CTL_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    Ended ended;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        ended.err.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return ended;
}

TEST(CtlTraceFullDisk, ATraceThatDoesNotFitFailsTheRunAndEndsWithAWholeLine) {
    TestPaths::ScopedTempDir home;
    std::filesystem::create_directories(home.Path() / "config" / "Norvel" / "Corvid-ServiceTool");
    std::ofstream(home.Path() / "config" / "Norvel" / "Corvid-ServiceTool" / "HXD118 Tool.ini")
        << "[General]\nKey=EGRET\n";
    const std::string state = (home.Path() / "sim").string();
    // The simulated scanner's files are made without a limit first: only the trace grows.
    ASSERT_EQ(RunLimited(home.Path(), {"--device", "sim", "--sim-state", state, "identify"},
                         RLIM_INFINITY)
                  .status,
              0);

    const auto trace = home.Path() / "run.trace";
    // 64 KiB of memory read 256 bytes at a time: a trace of far more than the limit.
    const Ended run =
        RunLimited(home.Path(),
                   {"--device", "sim", "--sim-state", state, "--trace", trace.string(), "mem",
                    "save", "20000000", "2000FFFF", "/dev/null"},
                   32 * 1024);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("the trace is incomplete"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(trace.string()), std::string::npos) << run.err;

    std::ifstream in(trace, std::ios::binary);
    const std::string content(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(content.empty());
    EXPECT_LE(content.size(), 32u * 1024);
    EXPECT_EQ(content.back(), '\n') << "a cut line at the end";
    std::istringstream lines(content);
    std::string line;
    std::getline(lines, line);
    EXPECT_NO_THROW(CTraceLine::DecodeHeader(line));
    std::size_t records = 0;
    while (std::getline(lines, line)) {
        EXPECT_NO_THROW(CTraceLine::Decode(line)) << "line " << records + 2;
        ++records;
    }
    EXPECT_GT(records, 0u);
}

}  // namespace
