#include "cli/CtlKeyPrompt.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace ctl {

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
    std::string key;
    const bool read = static_cast<bool>(std::getline(std::cin, key));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    if (!read || key.empty()) {
        return std::nullopt;
    }
    return key;
}

}  // namespace ctl
