#pragma once

#include <condition_variable>
#include <mutex>

// A manual-reset event: once set, every wait returns until it is reset. An ASPI manager sets
// it (through the address word in the request block) when a pending request completes.
class CCompletionEvent {
public:
    // Notifies under the lock: a waiter may destroy the event as soon as it wakes.
    void Set() {
        std::lock_guard lock(mutex_);
        set_ = true;
        changed_.notify_all();
    }
    void Reset() {
        std::lock_guard lock(mutex_);
        set_ = false;
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return set_; });
    }
    bool IsSet() const {
        std::lock_guard lock(mutex_);
        return set_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};
