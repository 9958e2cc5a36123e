#pragma once

#include <memory>

#include "device/IWaitClock.h"
#include "sim/CSimManualClock.h"

// The tool's wait clock on the simulator's manual clock: when the tool waits, simulated time
// passes for the scanner too, so paper moves and time-outs run out without real sleeping.
// Tests hand the same manual clock to the simulator (SimOptions) and this to the tool.
class CSimWaitClock : public IWaitClock {
public:
    explicit CSimWaitClock(std::shared_ptr<CSimManualClock> clock) : clock_(std::move(clock)) {}

    TimePoint Now() override { return TimePoint{} + clock_->Now(); }
    void SleepFor(std::chrono::milliseconds duration) override { clock_->Advance(duration); }

private:
    std::shared_ptr<CSimManualClock> clock_;
};
