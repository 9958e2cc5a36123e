#include "base/CInterruptFlag.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the flag is raised in a signal handler");

}  // namespace

void CInterruptFlag::Raise(int signalNumber) noexcept {
    int none = 0;
    g_signal.compare_exchange_strong(none, signalNumber);
}

int CInterruptFlag::Signal() noexcept {
    return g_signal.load();
}

void CInterruptFlag::Clear() noexcept {
    g_signal.store(0);
}

bool CInterruptFlag::SleepFor(std::chrono::milliseconds duration) {
    // The handler cannot wake a sleeping thread safely, so the sleep looks at the flag in
    // short pieces; a few wake-ups a second cost nothing beside a wait of seconds.
    const auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        if (Raised()) {
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            return true;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(end - now, kHearingInterval));
    }
}
