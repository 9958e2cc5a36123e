#include "device/IWaitClock.h"

#include <thread>

namespace {

class SteadyWaitClock : public IWaitClock {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    void SleepFor(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
};

}  // namespace

IWaitClock& IWaitClock::Steady() {
    static SteadyWaitClock clock;
    return clock;
}
