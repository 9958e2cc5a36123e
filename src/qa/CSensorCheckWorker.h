#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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

    // Profile values of the section named after the window's caption.
    struct Settings {
        std::int64_t monitoringTimeMs = 10;  // "MonitoringTime": the debounce's time threshold
        std::uint32_t chataCount = 3;        // "ChataCount": the debounce's sample threshold
    };
    static Settings ReadSettings(const CProfileStore& profile, std::string_view section);

    enum class Phase { Released, Pause, Operated };

    // read answers the 32-bit sensor state, 0 when the command failed. now answers a
    // monotonic millisecond tick and sleep waits; both default to the steady clock.
    using SensorRead = std::function<std::uint32_t()>;
    struct Timing {
        std::function<std::int64_t()> nowMs;
        std::function<void(std::int64_t)> sleepMs;
    };
    CSensorCheckWorker(SensorRead read, Settings settings, Timing timing = {});
    ~CSensorCheckWorker();  // stops the thread
    CSensorCheckWorker(const CSensorCheckWorker&) = delete;
    CSensorCheckWorker& operator=(const CSensorCheckWorker&) = delete;

    // Runs the polls on a thread of their own until Stop; false when no thread could be
    // started (the window then opens without it).
    bool Start();
    // Ends the thread: the stop flag, then the wait for its poll in flight to return.
    void Stop();

    // One poll; answers how long to wait before the next one.
    std::int64_t Step();

    std::uint32_t Raw() const { return raw_.load(); }
    std::uint32_t Released() const { return released_.load(); }
    std::uint32_t Operated() const { return operated_.load(); }
    Phase CurrentPhase() const { return phase_.load(); }

private:
    void Run();

    SensorRead read_;
    Settings settings_;
    Timing timing_;
    CSensorDebounce debounce_;
    std::atomic<std::uint32_t> raw_{0};
    std::atomic<std::uint32_t> released_{0};
    std::atomic<std::uint32_t> operated_{0};
    std::atomic<Phase> phase_{Phase::Released};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
