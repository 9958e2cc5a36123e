#include "base/CInterruptFlag.h"

#include <atomic>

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
