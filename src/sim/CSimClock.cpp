#include "sim/CSimClock.h"

namespace {

class SteadyClock : public CSimClock {
public:
    std::chrono::milliseconds Now() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start_);
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

std::shared_ptr<CSimClock> CSimClock::Steady() {
    return std::make_shared<SteadyClock>();
}
