#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "cli/CCtlProgress.h"
#include "device/IWaitClock.h"

// A clock that shows how long a wait has run: each time the waiter sleeps, the line on
// standard error is rewritten once a second ("Waiting for the scanner: 14 s (at most
// 120 s)"), so that a wait of up to two minutes is not silent. Away from a terminal the wait
// is one plain line.
class CCtlWaitProgressClock : public IWaitClock {
public:
    CCtlWaitProgressClock(IWaitClock& clock, std::ostream& err, std::string label,
                          std::chrono::seconds limit,
                          CCtlProgress::Mode mode = CCtlProgress::Mode::kTerminal);
    CCtlWaitProgressClock(const CCtlWaitProgressClock&) = delete;
    CCtlWaitProgressClock& operator=(const CCtlWaitProgressClock&) = delete;

    TimePoint Now() override { return clock_.Now(); }
    void SleepFor(std::chrono::milliseconds duration) override;

private:
    IWaitClock& clock_;
    std::chrono::seconds limit_;
    TimePoint start_;
    long long shownSeconds_ = -1;
    CCtlProgress line_;
};
