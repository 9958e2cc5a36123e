/*
 * Runs the key monitor's polling thread. Start builds a fresh Shared state that holds copies of
 * the lock, the reader and the poster, and the thread keeps its own shared_ptr to it. Stop sets
 * that state's flag and waits on its condition variable, then joins or detaches the thread. The
 * thread holds the window lock except while it pauses between reads, so a step that takes the lock
 * delays the next read.
 */
#include "qa/CFactoryKeyMonitor.h"

#include <system_error>

CFactoryKeyMonitor::CFactoryKeyMonitor(std::shared_ptr<std::mutex> windowLock, Read read, Post post)
    : windowLock_(std::move(windowLock)), read_(std::move(read)), post_(std::move(post)) {}

CFactoryKeyMonitor::~CFactoryKeyMonitor() {
    Stop();
}

bool CFactoryKeyMonitor::Start() {
    // A thread that is already running is left alone, and the call reports failure.
    if (worker_.joinable()) {
        return false;
    }
    // Each thread gets a state of its own, so that one left behind by an earlier stop can
    // never be woken again by this one's flag.
    auto shared = std::make_shared<Shared>();
    shared->windowLock = windowLock_;
    shared->read = read_;
    shared->post = post_;
    try {
        worker_ = std::thread(&CFactoryKeyMonitor::Body, shared);
    } catch (const std::system_error&) {
        return false;
    }
    // shared_ is set only once the thread exists, so a failed start leaves Stop with no joinable
    // thread to wait for.
    shared_ = std::move(shared);
    return true;
}

bool CFactoryKeyMonitor::Stop(std::chrono::milliseconds limit) {
    if (!worker_.joinable()) {
        return true;
    }
    std::unique_lock lock(shared_->mutex);
    shared_->stop = true;
    shared_->changed.notify_all();
    // wait_for releases the mutex while it waits and returns the predicate's value, which is true
    // only once Body has set ended.
    const bool ended = shared_->changed.wait_for(lock, limit, [this] { return shared_->ended; });
    lock.unlock();
    if (ended) {
        worker_.join();
    } else {
        // The detached thread still holds its own copy of Shared, so the state stays valid until
        // it ends.
        worker_.detach();
    }
    shared_.reset();
    return ended;
}

bool CFactoryKeyMonitor::Pause(Shared& shared) {
    std::unique_lock lock(shared.mutex);
    // wait_for returns true when stop was set, so the result is negated: true means the full
    // interval passed.
    return !shared.changed.wait_for(lock, std::chrono::milliseconds(kIntervalMs),
                                    [&shared] { return shared.stop; });
}

void CFactoryKeyMonitor::Body(const std::shared_ptr<Shared>& shared) {
    // The first read comes one interval after the start. A stop during that pause skips the loop,
    // but ended is still set.
    if (Pause(*shared)) {
        // A 32-bit state converted to int64 is never -1, so the first read is always posted.
        std::int64_t last = -1;
        std::unique_lock window(*shared->windowLock);
        for (;;) {
            {
                const std::lock_guard lock(shared->mutex);
                if (shared->stop) {
                    break;
                }
            }
            std::int64_t value = shared->read();
            {
                // Under the stop lock: once Stop has set the flag, no post reaches a window
                // that may be gone.
                const std::lock_guard lock(shared->mutex);
                if (shared->stop) {
                    break;
                }
                if (value != last && !shared->post(static_cast<std::uint32_t>(value))) {
                    // A failed post resets the value to -1, so the next read counts as a change.
                    // For example, state 5 that was not delivered is posted again on the next
                    // read.
                    value = -1;
                }
            }
            // This is the only time the lock is released, so a step can take it only during a
            // pause.
            window.unlock();
            const bool goOn = Pause(*shared);
            window.lock();
            last = value;
            if (!goOn) {
                break;
            }
        }
    }
    const std::lock_guard lock(shared->mutex);
    shared->ended = true;
    shared->changed.notify_all();
}
