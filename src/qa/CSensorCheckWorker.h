#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "qa/CSensorDebounce.h"

class CProfileStore;

// The factory sensor check's background reader. Phase I waits until the stop, start and power
// keys and the registration sensor (mask E0000002h) have all been released long enough; after
// a pause, phase II collects every input seen operated long enough into the operated word,
// until it is stopped. Chatter is filtered by the per-bit debounce.
//
// The words are atomics for the window's timer to read from the user-interface thread. Step
// runs one poll as the thread does, so that a test can walk the phases on a simulated clock.
class CSensorCheckWorker {
public:
    static constexpr std::uint32_t kReleasedMask = 0xE0000002u;
    static constexpr std::int64_t kPollIntervalMs = 10;
    static constexpr std::int64_t kPhasePauseMs = 500;
    // How long closing the window waits for the thread.
    static constexpr std::chrono::milliseconds kStopWait{5000};

    // Profile values of the section named after the window's caption.
    struct Settings {
        std::int64_t monitoringTimeMs = 10;  // "MonitoringTime": the debounce's time threshold
        std::uint32_t chataCount = 3;        // "ChataCount": the debounce's sample threshold
    };
    static Settings ReadSettings(const CProfileStore& profile, std::string_view section);

    enum class Phase { Released, Pause, Operated };

    // read answers the 32-bit sensor state, 0 when the command failed. now answers a
    // monotonic millisecond tick and sleep waits; both default to the steady clock. A thread
    // left running after a stop that timed out still calls them (see Stop): what they use
    // must outlive the worker (the scanner object outlives every window).
    using SensorRead = std::function<std::uint32_t()>;
    struct Timing {
        std::function<std::int64_t()> nowMs;
        std::function<void(std::int64_t)> sleepMs;
    };
    CSensorCheckWorker(SensorRead read, Settings settings, Timing timing = {});
    ~CSensorCheckWorker();  // stops the thread as Stop does
    CSensorCheckWorker(const CSensorCheckWorker&) = delete;
    CSensorCheckWorker& operator=(const CSensorCheckWorker&) = delete;

    // Runs the polls on a thread of their own until Stop; false when no thread could be
    // started (the window then opens without it).
    bool Start();
    // Ends the thread: the stop flag, then a wait of at most limit for its poll in flight to
    // return. False when it did not: a read stuck in the transport must not freeze the
    // window, so the thread is left to end on its own once the read returns. It keeps what it
    // uses (its state is shared with it, not owned by this object) and changes none of the
    // words read here any more; a later Start begins afresh.
    bool Stop(std::chrono::milliseconds limit = kStopWait);

    // One poll; answers how long to wait before the next one.
    std::int64_t Step();

    std::uint32_t Raw() const { return shared_->raw.load(); }
    std::uint32_t Released() const { return shared_->released.load(); }
    std::uint32_t Operated() const { return shared_->operated.load(); }
    Phase CurrentPhase() const { return shared_->phase.load(); }

private:
    // Everything the thread uses, kept alive by the thread too.
    struct Shared {
        Shared(SensorRead read, Settings settings, Timing timing);
        std::int64_t Step();

        SensorRead read;
        Settings settings;
        Timing timing;
        CSensorDebounce debounce;
        std::atomic<std::uint32_t> raw{0};
        std::atomic<std::uint32_t> released{0};
        std::atomic<std::uint32_t> operated{0};
        std::atomic<Phase> phase{Phase::Released};
        std::atomic<bool> stop{false};
        std::mutex mutex;
        std::condition_variable endedChanged;
        bool ended = false;
    };
    static void Run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
