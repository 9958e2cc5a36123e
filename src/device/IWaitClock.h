#pragma once

#include <chrono>

// Time for the waits of device discovery; tests pass a clock that moves only when slept on.
class IWaitClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~IWaitClock() = default;
    virtual TimePoint Now() = 0;
    // May return before the duration has passed when the process was asked to stop
    // (CInterruptFlag): a waiter that loops until a time has come looks at the flag too,
    // or finds its next scanner command refused.
    virtual void SleepFor(std::chrono::milliseconds duration) = 0;

    // The steady system clock; its sleeps end within CInterruptFlag::kHearingInterval of a
    // request to stop.
    static IWaitClock& Steady();
};
