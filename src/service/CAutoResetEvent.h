#pragma once

#include <condition_variable>
#include <mutex>

// An auto-reset event: Set lets exactly one Wait through, which clears it again. Setting an
// event that is already set changes nothing, so a waiter never runs twice for two sets made
// before it woke.
class CAutoResetEvent {
public:
    void Set() {
        std::lock_guard lock(mutex_);
        set_ = true;
        changed_.notify_one();
    }
    void Reset() {
        std::lock_guard lock(mutex_);
        set_ = false;
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return set_; });
        set_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};
