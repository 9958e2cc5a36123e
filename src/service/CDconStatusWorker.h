#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The Dcon check's status poller: every 100 ms it reads the scanner's 32-bit sensor state and
// keeps it for the window's timer, until its stop event is set. The thread only reads and
// stores; every other command of the window is sent from the window's own thread.
class CDconStatusWorker {
public:
    static constexpr std::chrono::milliseconds kInterval{100};

    // read answers the sensor state, 0 when the command failed.
    using SensorRead = std::function<std::uint32_t()>;

    explicit CDconStatusWorker(SensorRead read);
    // Stops the thread as Stop does with kStopWait.
    ~CDconStatusWorker();
    CDconStatusWorker(const CDconStatusWorker&) = delete;
    CDconStatusWorker& operator=(const CDconStatusWorker&) = delete;

    static constexpr std::chrono::milliseconds kStopWait{10000};

    // False when no thread could be started (the pictures then stay as they are).
    bool Start();
    // Sets the stop event and waits up to limit for the thread to end. False when it did
    // not: it is then left to finish its read on its own, and the caller goes on closing.
    bool Stop(std::chrono::milliseconds limit = kStopWait);
    bool Running() const { return thread_.joinable(); }

    // The last status word read; 0 before the first read.
    std::uint32_t Status() const { return shared_->status.load(); }

private:
    // What the thread uses, kept alive by the thread itself, so that a thread left running
    // after a stop that timed out never reaches into a destroyed worker.
    struct Shared {
        SensorRead read;
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        bool ended = false;
        std::atomic<std::uint32_t> status{0};
    };
    static void Run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
