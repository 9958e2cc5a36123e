#pragma once

#include <filesystem>

// Temporary files that must not outlive a process stopped by SIGINT, SIGTERM or SIGHUP.
// A writer registers its temporary file while it exists; the handlers (installed with the
// first registration, or earlier by InstallSignalHandlers) remove every registered file and
// then let the signal end the process as it would have without them. A process killed outright
// (SIGKILL) cannot clean up; CAtomicFileWriter removes such leftovers on a later save beside them.
class CTemporaryFileCleanup {
public:
    // At most this many files are registered at once; further ones are simply not cleaned
    // up on a signal (the stale-file sweep still gets them).
    static constexpr int kSlots = 64;

    // Registers a path; returns a slot for Unregister, or -1 when none was free or the
    // path is too long to keep.
    static int Register(const std::filesystem::path& path);
    static void Unregister(int slot);

    // Installs the handlers for SIGINT, SIGTERM and SIGHUP where the signal still has its
    // default action: a signal the process ignores (a background job started with SIGINT
    // ignored) or handles itself is left alone. Safe to call more than once.
    static void InstallSignalHandlers();
    // For a program that stops its work cleanly when asked: the first SIGINT or SIGTERM
    // only raises the interrupt flag (CInterruptFlag) and interrupts a blocking read, such as
    // a prompt; the next one of the same kind removes the registered files and ends the
    // process as above. SIGHUP keeps the handler above. An ignored signal stays ignored.
    static void InstallInterruptHandlers();
};
