#include "sim/CSimClock.h"

namespace {

class SteadyClock : public CSimClock {
public:
    std::chrono::milliseconds Now() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start_);
    }
    // Steady from the wall time at the start, so that a clock set back during the run does
    // not turn time back for the scanner.
    std::chrono::milliseconds WallNow() const override { return wallStart_ + Now(); }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::milliseconds wallStart_ = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
};

}  // namespace

std::shared_ptr<CSimClock> CSimClock::Steady() {
    return std::make_shared<SteadyClock>();
}
