#pragma once

#include <chrono>
#include <memory>

// Time as the simulated scanner's operator script sees it, in milliseconds since the scanner
// was created. Tests inject a manual clock so that nothing sleeps.
class CSimClock {
public:
    virtual ~CSimClock() = default;
    virtual std::chrono::milliseconds Now() const = 0;

    // A clock that follows the steady system clock from the moment it is made.
    static std::shared_ptr<CSimClock> Steady();
};
