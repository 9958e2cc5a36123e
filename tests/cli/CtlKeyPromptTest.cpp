#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <string>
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

// Reads what the program shows on its terminal until text appears in it at from or later
// (true) or a minute has passed (false); what was read is kept in shown.
bool ReadUntil(int terminal, const std::string& text, std::string& shown, std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (shown.find(text, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        pollfd in{terminal, POLLIN, 0};
        if (::poll(&in, 1, 100) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// The real program on a terminal: a wrong key is said to be wrong and the prompt comes back,
// as the Password dialog does; the right key then runs the command. The keys typed never
// show on the terminal.
TEST(CtlKeyPrompt, AWrongKeyIsSaidToBeWrongAndThePromptComesBack) {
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
    // A key typed before the prompt has turned the echo off would be shown and then thrown
    // away with the terminal's pending input, so each key waits for that.
    const auto promptReady = [terminal] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (EchoOn(terminal) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !EchoOn(terminal);
    };
    std::string shown;
    ASSERT_TRUE(ReadUntil(terminal, "Key: ", shown)) << shown;
    ASSERT_TRUE(promptReady());
    ASSERT_EQ(::write(terminal, "heron\n", 6), 6);
    ASSERT_TRUE(ReadUntil(terminal, "Wrong key", shown)) << shown;
    ASSERT_TRUE(ReadUntil(terminal, "Key: ", shown, shown.find("Wrong key"))) << shown;
    ASSERT_TRUE(promptReady());
    ASSERT_EQ(::write(terminal, "egret\n", 6), 6);
    EXPECT_TRUE(ReadUntil(terminal, "Second counter: 5", shown)) << shown;
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << shown;
    EXPECT_EQ(shown.find("heron"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("egret"), std::string::npos) << shown;
    ::close(terminal);
}

}  // namespace
