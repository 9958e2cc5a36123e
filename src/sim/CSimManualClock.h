#pragma once

#include <atomic>

#include "sim/CSimClock.h"

// A clock that moves only when told to; for tests and for replaying operator scripts.
class CSimManualClock : public CSimClock {
public:
    std::chrono::milliseconds Now() const override {
        return std::chrono::milliseconds(now_.load());
    }
    void Advance(std::chrono::milliseconds by) { now_ += by.count(); }
    void Pass(std::chrono::milliseconds by) override { Advance(by); }
    void Set(std::chrono::milliseconds at) { now_ = at.count(); }

private:
    std::atomic<long long> now_{0};
};
