#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/TestPaths.h"

namespace {

bool EchoOn(int terminal) {
    termios mode{};
    return tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
}

// The real program on a terminal of its own, asking for the key that counters set-second
// needs: Ctrl+C while it waits for the masked key ends it by the signal and gives the
// terminal its echo back.
TEST(CtlKeyPrompt, CtrlCAtThePromptPutsTheEchoBack) {
    TestPaths::ScopedTempDir dir;
    const auto state = dir.Path() / "state";
    const auto config = dir.Path() / "config";  // no profile, so no key in it
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::execl(HXD118_CTL_PROGRAM, "hxd118ctl", "--device", "sim", "--sim-state", state.c_str(),
                "counters", "set-second", "5", nullptr);
        ::_exit(127);
    }
    ASSERT_TRUE(EchoOn(terminal));
    // The prompt is waiting once the echo is off.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (EchoOn(terminal) && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the program ended without asking";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(EchoOn(terminal)) << "no masked prompt";
    ::kill(child, SIGINT);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(EchoOn(terminal));
    ::close(terminal);
}

}  // namespace
