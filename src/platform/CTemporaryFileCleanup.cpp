#include "platform/CTemporaryFileCleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "base/CInterruptFlag.h"

namespace {

// A slot is free, being filled or cleared by its writer, or holds a path the handler may
// remove. The handler reads only slots it sees as ready, so it never sees half a path.
enum SlotState : int { kFree, kBusy, kReady };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

Slot g_slots[CTemporaryFileCleanup::kSlots];

extern "C" void RemoveTemporariesAndResignal(int signalNumber) {
    const int savedErrno = errno;
    for (Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) == kReady) {
            ::unlink(slot.path);
        }
    }
    // Let the signal end the process the ordinary way, so that the parent sees it.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    errno = savedErrno;
}

void InstallCleanup(int signalNumber) {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndResignal;
    sigemptyset(&action.sa_mask);
    // Once the handler runs, a second signal waits until it has re-raised the first.
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signalNumber, &action, nullptr);
}

extern "C" void RaiseInterruptFlag(int signalNumber) {
    const int savedErrno = errno;
    CInterruptFlag::Raise(signalNumber);
    // A second request means: now.
    InstallCleanup(signalNumber);
    errno = savedErrno;
}

}  // namespace

int CTemporaryFileCleanup::Register(const std::filesystem::path& path) {
    // Every program that writes files gets the cleanup, not only those that ask for it.
    static std::once_flag installed;
    std::call_once(installed, InstallSignalHandlers);
    const std::string& text = path.native();
    if (text.size() >= PATH_MAX) {
        return -1;
    }
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (g_slots[i].state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) {
            std::memcpy(g_slots[i].path, text.c_str(), text.size() + 1);
            g_slots[i].state.store(kReady, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void CTemporaryFileCleanup::Unregister(int slot) {
    if (slot >= 0 && slot < kSlots) {
        g_slots[slot].state.store(kFree, std::memory_order_release);
    }
}

void CTemporaryFileCleanup::InstallSignalHandlers() {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        // Only where the signal would simply end the process: an ignored signal stays
        // ignored, and a handler the program installed itself stays in charge.
        if (::sigaction(signalNumber, nullptr, &current) != 0 ||
            (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
            continue;
        }
        InstallCleanup(signalNumber);
    }
}

void CTemporaryFileCleanup::InstallInterruptHandlers() {
    InstallSignalHandlers();
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        struct sigaction current {};
        if (::sigaction(signalNumber, nullptr, &current) != 0 ||
            (current.sa_flags & SA_SIGINFO) != 0 ||
            current.sa_handler != RemoveTemporariesAndResignal) {
            continue;  // ignored, or handled by the program itself
        }
        struct sigaction action {};
        action.sa_handler = RaiseInterruptFlag;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a read waiting for the user (the key prompt) returns at once, so that
        // the command can end and put the terminal back as it was.
        action.sa_flags = 0;
        ::sigaction(signalNumber, &action, nullptr);
    }
}
