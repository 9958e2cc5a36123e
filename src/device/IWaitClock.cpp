/*
 * Supplies the process-wide steady clock, whose sleeps go through CInterruptFlag so a stop request
 * can cut them short.
 */
#include "device/IWaitClock.h"

#include "base/CInterruptFlag.h"

namespace {

class SteadyWaitClock : public IWaitClock {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    void SleepFor(std::chrono::milliseconds duration) override {
        CInterruptFlag::SleepFor(duration);
    }
};

}  // namespace

IWaitClock& IWaitClock::Steady() {
    static SteadyWaitClock clock;
    return clock;
}
