#pragma once

#include <atomic>

#include "sim/CSimClock.h"

// A clock that moves only when told to; for tests and for replaying operator scripts. On the
// wall clock it starts at the moment it is made, or where SetWallStart puts it.
class CSimManualClock : public CSimClock {
public:
    std::chrono::milliseconds Now() const override {
        return std::chrono::milliseconds(now_.load());
    }
    std::chrono::milliseconds WallNow() const override {
        return std::chrono::milliseconds(wallStart_.load() + now_.load());
    }
    // The wall time at which Now() is 0.
    void SetWallStart(std::chrono::system_clock::time_point at) {
        wallStart_ =
            std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    }
    void Advance(std::chrono::milliseconds by) { now_ += by.count(); }
    void Pass(std::chrono::milliseconds by) override { Advance(by); }
    void Set(std::chrono::milliseconds at) { now_ = at.count(); }

private:
    std::atomic<long long> now_{0};
    std::atomic<long long> wallStart_{std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count()};
};
