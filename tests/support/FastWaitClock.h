#pragma once

#include <chrono>
#include <thread>
#include <vector>

#include "device/IWaitClock.h"

// Time that passes as fast as it is slept on, so that the tool's waits of seconds (after a
// reset, for a restart, for the flash to settle) take milliseconds while the simulated
// scanner's own reset delay runs in real time. It remembers every sleep. One thread at a time.
class FastWaitClock : public IWaitClock {
public:
    TimePoint Now() override { return now_; }
    void SleepFor(std::chrono::milliseconds duration) override {
        now_ += duration;
        slept_.push_back(duration);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::vector<std::chrono::milliseconds>& Slept() const { return slept_; }

private:
    TimePoint now_ = std::chrono::steady_clock::now();
    std::vector<std::chrono::milliseconds> slept_;
};
