#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// The factory window's key monitor: every 100 ms, under the window lock, it reads the key and
// sensor state and posts it to the window when it changed. While a step holds the window lock
// it pauses. A post that did not arrive is made again on the next read.
class CFactoryKeyMonitor {
public:
    static constexpr int kIntervalMs = 100;

    // The state word (a command error reads as 0).
    using Read = std::function<std::uint32_t()>;
    // Hands a changed state to the window; false when it could not be delivered.
    using Post = std::function<bool(std::uint32_t state)>;

    CFactoryKeyMonitor(std::mutex& windowLock, Read read, Post post);
    // Stops the thread.
    ~CFactoryKeyMonitor();
    CFactoryKeyMonitor(const CFactoryKeyMonitor&) = delete;
    CFactoryKeyMonitor& operator=(const CFactoryKeyMonitor&) = delete;

    // Starts the thread (stop flag cleared); false when it cannot be started or runs already.
    bool Start();
    // Sets the stop flag and waits for the thread to end; nothing when it does not run.
    void Stop();
    bool Running() const { return worker_.joinable(); }

private:
    void Body();
    // Waits up to the interval; false when the stop flag was set meanwhile.
    bool Pause();

    std::mutex& windowLock_;
    Read read_;
    Post post_;
    std::thread worker_;
    std::mutex stopMutex_;
    std::condition_variable stopChanged_;
    bool stop_ = false;
};
