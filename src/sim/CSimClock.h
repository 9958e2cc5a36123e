#pragma once

#include <chrono>
#include <memory>

// Time as the simulated scanner's operator script sees it, in milliseconds since the scanner
// was created. Tests inject a manual clock so that nothing sleeps.
class CSimClock {
public:
    virtual ~CSimClock() = default;
    virtual std::chrono::milliseconds Now() const = 0;
    // The same moment on the wall clock, in milliseconds since the epoch: what the history
    // kept in the state folder is stamped with, so that another process reads it on its own
    // clock.
    virtual std::chrono::milliseconds WallNow() const = 0;
    // Time a command takes: a simulated clock moves on by it; real time passes by itself.
    virtual void Pass(std::chrono::milliseconds) {}

    // A clock that follows the steady system clock from the moment it is made.
    static std::shared_ptr<CSimClock> Steady();
};
