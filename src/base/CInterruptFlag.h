#pragma once

// The request to stop that SIGINT or SIGTERM brings: the signal handler only raises it, and
// the running command looks at it between two scanner commands, so that it can finish or
// abandon its work cleanly instead of being cut off with the scanner in the middle of a
// command. Raising and reading are safe in a signal handler.
class CInterruptFlag {
public:
    // Records the signal that asked to stop (the first one counts).
    static void Raise(int signalNumber) noexcept;
    // The signal that asked to stop; 0 when none did.
    static int Signal() noexcept;
    static bool Raised() noexcept { return Signal() != 0; }
    // For a new command in the same process (tests run many).
    static void Clear() noexcept;
    // The exit status of a process ended by the request: 128 + the signal number.
    static int ExitStatus() noexcept { return 128 + Signal(); }
};
