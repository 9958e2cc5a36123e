#pragma once

#include <chrono>

// Time for the waits of device discovery; tests pass a clock that moves only when slept on.
class IWaitClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~IWaitClock() = default;
    virtual TimePoint Now() = 0;
    virtual void SleepFor(std::chrono::milliseconds duration) = 0;

    // The steady system clock.
    static IWaitClock& Steady();
};
