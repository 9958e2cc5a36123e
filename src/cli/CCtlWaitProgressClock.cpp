#include "cli/CCtlWaitProgressClock.h"

CCtlWaitProgressClock::CCtlWaitProgressClock(IWaitClock& clock, std::ostream& err,
                                             std::string label, std::chrono::seconds limit)
    : clock_(clock), err_(err), label_(std::move(label)), limit_(limit), start_(clock.Now()) {}

CCtlWaitProgressClock::~CCtlWaitProgressClock() {
    if (shownSeconds_ >= 0) {
        err_ << '\n' << std::flush;
    }
}

void CCtlWaitProgressClock::SleepFor(std::chrono::milliseconds duration) {
    clock_.SleepFor(duration);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(clock_.Now() - start_).count();
    if (seconds == shownSeconds_) {
        return;
    }
    shownSeconds_ = seconds;
    err_ << '\r' << label_ << ": " << seconds << " s (at most " << limit_.count() << " s)"
         << std::flush;
}
