#pragma once

#include <chrono>

// The request to stop that SIGINT or SIGTERM brings: the signal handler only raises it, and
// the running command looks at it between two scanner commands, so that it can finish or
// abandon its work cleanly instead of being cut off with the scanner in the middle of a
// command. Raising and reading are safe in a signal handler.
class CInterruptFlag {
public:
    // How soon a sleep hears the request (SleepFor).
    static constexpr std::chrono::milliseconds kHearingInterval{20};

    // Records the signal that asked to stop (the first one counts).
    static void Raise(int signalNumber) noexcept;
    // The signal that asked to stop; 0 when none did.
    static int Signal() noexcept;
    static bool Raised() noexcept { return Signal() != 0; }
    // For a new command in the same process (tests run many).
    static void Clear() noexcept;
    // The exit status of a process ended by the request: 128 + the signal number.
    static int ExitStatus() noexcept { return 128 + Signal(); }

    // Sleeps for the duration, or until the request comes (within kHearingInterval of it):
    // a wait of seconds for a scanner must not keep a user who pressed Ctrl+C waiting.
    // False when the request came (also when it had come before).
    static bool SleepFor(std::chrono::milliseconds duration);
};
