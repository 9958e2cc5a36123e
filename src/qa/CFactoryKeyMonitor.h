#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The factory window's key monitor: every 100 ms, under the window lock, it reads the key and
// sensor state and posts it to the window when it changed. While a step holds the window lock
// it pauses. A post that did not arrive is made again on the next read.
class CFactoryKeyMonitor {
public:
    static constexpr int kIntervalMs = 100;
    // How long stopping waits for the thread.
    static constexpr std::chrono::milliseconds kStopWait{5000};

    // The state word (a command error reads as 0). It may still be called by a thread left
    // running after a stop that timed out: what it uses must outlive the monitor (the
    // scanner object outlives every window).
    using Read = std::function<std::uint32_t()>;
    // Hands a changed state to the window; false when it could not be delivered. Never
    // called once Stop has begun.
    using Post = std::function<bool(std::uint32_t state)>;

    // The window lock is shared with the thread, which may outlive the window (see Stop).
    CFactoryKeyMonitor(std::shared_ptr<std::mutex> windowLock, Read read, Post post);
    // Stops the thread as Stop does.
    ~CFactoryKeyMonitor();
    CFactoryKeyMonitor(const CFactoryKeyMonitor&) = delete;
    CFactoryKeyMonitor& operator=(const CFactoryKeyMonitor&) = delete;

    // Starts the thread (stop flag cleared); false when it cannot be started or runs already.
    bool Start();
    // Sets the stop flag and waits at most limit for the thread to end; true when it ended
    // or did not run. False when a read stuck in the transport kept it: the window must not
    // freeze, so the thread is left to end on its own once the read returns. It holds its own
    // share of what it uses and posts nothing more; a later Start runs a new thread.
    bool Stop(std::chrono::milliseconds limit = kStopWait);
    bool Running() const { return worker_.joinable(); }

private:
    // What one thread uses, kept alive by the thread itself.
    struct Shared {
        std::shared_ptr<std::mutex> windowLock;
        Read read;
        Post post;
        std::mutex mutex;
        std::condition_variable changed;  // stop was set, or the thread ended
        bool stop = false;
        bool ended = false;
    };
    static void Body(const std::shared_ptr<Shared>& shared);
    // Waits up to the interval; false when the stop flag was set meanwhile.
    static bool Pause(Shared& shared);

    std::shared_ptr<std::mutex> windowLock_;
    Read read_;
    Post post_;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};
