#include "cli/CtlKeyPrompt.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "base/CInterruptFlag.h"

namespace ctl {

namespace {

// How often a wait for the next key looks at the interrupt flag: the signal that raised it
// may have come just before the wait began.
constexpr int kPollMilliseconds = 100;

// One line from standard input, read a byte at a time so that nothing after it is taken
// away from a later reader. nullopt when Ctrl+C (SIGINT) or SIGTERM asked to stop, at the
// end of input and on a read error.
std::optional<std::string> ReadLine() {
    std::string line;
    for (;;) {
        if (CInterruptFlag::Raised()) {
            return std::nullopt;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, kPollMilliseconds);
        if (ready < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (ready <= 0) {
            continue;
        }
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return line.empty() ? std::nullopt : std::optional<std::string>(line);
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
}

}  // namespace

std::optional<std::string> PromptForKey() {
    std::cerr << "Key: " << std::flush;
    termios saved{};
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // Every way out of the read, Ctrl+C among them, comes back here, so that the terminal
    // shows what is typed again.
    std::optional<std::string> key = ReadLine();
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        if (CInterruptFlag::Raised()) {
            std::cerr << '\n';  // the prompt's line was not ended by the user
        }
    }
    if (!key || key->empty()) {
        return std::nullopt;
    }
    return key;
}

}  // namespace ctl
