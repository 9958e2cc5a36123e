#pragma once

#include <array>
#include <cstdint>
#include <mutex>

// Filters contact chatter out of the 32-bit sensor state: a bit counts only once it has been
// set without a break for longer than a time threshold and for more samples than a count
// threshold. The sensor check of the checker and the factory's sensor check window share it;
// the window's monitor thread and its check may both call Apply, hence the lock.
class CSensorDebounce {
public:
    // Every one of the 32 bits gets the same thresholds; start times and counts return to 0.
    void Setup(std::int64_t timeThresholdMs, std::uint32_t countThreshold);

    // The bits of mask that have been set long enough (time > threshold AND samples >
    // threshold), at nowMs (a monotonic millisecond tick). A clear bit starts over.
    // Thread-safe.
    std::uint32_t Apply(std::uint32_t mask, std::int64_t nowMs);

private:
    struct BitState {
        // When the bit was first seen set; running tells 0 apart from "not running", so a
        // clock that starts at 0 cannot lose the first sample.
        std::int64_t start = 0;
        bool running = false;
        std::uint32_t count = 0;
        std::int64_t timeThreshold = 0;
        std::uint32_t countThreshold = 0;
    };

    std::mutex mutex_;
    std::array<BitState, 32> bits_{};
};
