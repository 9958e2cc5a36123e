/*
 * Wraps another clock and passes sleeps through to it. After each sleep, the whole seconds elapsed
 * since construction become the detail of a unitless progress line, alongside the limit. That line
 * is updated only when the second count changes.
 */
#include "cli/CCtlWaitProgressClock.h"

CCtlWaitProgressClock::CCtlWaitProgressClock(IWaitClock& clock, std::ostream& err,
                                             std::string label, std::chrono::seconds limit,
                                             CCtlProgress::Mode mode)
    : clock_(clock),
      limit_(limit),
      start_(clock.Now()),
      line_(err, mode, std::move(label), "", clock) {}

void CCtlWaitProgressClock::SleepFor(std::chrono::milliseconds duration) {
    clock_.SleepFor(duration);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(clock_.Now() - start_).count();
    // shownSeconds_ starts at -1, so the first sleep always shows.
    if (seconds == shownSeconds_) {
        return;
    }
    shownSeconds_ = seconds;
    line_.SetDetail(std::to_string(seconds) + " s (at most " + std::to_string(limit_.count()) +
                    " s)");
    line_.Tick();
}
