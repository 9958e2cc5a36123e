/*
 * Sends a scanner a reset and waits for it to come back. Start sends the reselect, closes the
 * transport and schedules a first connect attempt and a deadline. OnArrival schedules an attempt
 * shortly after a device arrives, and Poll makes a due attempt and decides between connected and
 * timed out. Run drives these from an arrival source and a clock until there is a result, an
 * interrupt or a stop request.
 */
#include "device/CWaitDeviceArrivalLogic.h"

#include "base/CInterruptFlag.h"
#include "base/Translate.h"
#include "device/CCmdError.h"

CWaitDeviceArrivalLogic::CWaitDeviceArrivalLogic(Scanner scanner,
                                                 std::chrono::milliseconds timeLimit)
    : scanner_(std::move(scanner)), timeLimit_(timeLimit) {}

// Each line is translated on every call and joined with newlines between lines, with none at the
// end.
std::string CWaitDeviceArrivalLogic::CautionText() {
    static const char* const kLines[] = {
        Translatable("<Attention>"),
        Translatable("Do not turn off your computer and scanner or do not disconnect cable."),
        Translatable(
            "If you turn off your computer and scanner or disconnect cable while upgrading, the "
            "scanner will not work properly and you may need to call a service person for "
            "replacing parts."),
        Translatable("Do not run any applications."),
        Translatable(
            "When you use a laptop computer, the power source should be taken via AC adapter, not "
            "via battery."),
        Translatable("Avoid going into stand-by mode during upgrading."),
    };
    std::string text;
    for (const char* line : kLines) {
        if (!text.empty()) {
            text += '\n';
        }
        text += TranslateText(line);
    }
    return text;
}

std::string CWaitDeviceArrivalLogic::DisplayText(const std::string& message) {
    return message.empty() ? CautionText() : message;
}

CWaitDeviceArrivalLogic::Result CWaitDeviceArrivalLogic::Start(TimePoint now) {
    // Clears the previous run's state, so one object can run again.
    attempts_ = 0;
    nextAttempt_.reset();
    resetSent_ = false;
    try {
        scanner_.reselect();
        resetSent_ = true;
    } catch (const CCmdError&) {
        result_ = Result::ResetFailed;
        return result_;
    }
    // Reached only after the reselect succeeded; a failure ends with ResetFailed and schedules
    // nothing.
    scanner_.closeTransport();
    nextAttempt_ = now + kFirstAttemptDelay;
    deadline_ = now + timeLimit_;
    result_ = Result::Waiting;
    return result_;
}

void CWaitDeviceArrivalLogic::OnArrival(TimePoint now) {
    if (result_ == Result::Waiting) {
        nextAttempt_ = now + kArrivalDelay;
    }
}

CWaitDeviceArrivalLogic::Result CWaitDeviceArrivalLogic::Poll(TimePoint now) {
    if (result_ != Result::Waiting) {
        return result_;
    }
    if (nextAttempt_ && now >= *nextAttempt_) {
        // Cleared before the attempt, so a failed attempt leaves none pending until the next
        // arrival.
        nextAttempt_.reset();
        ++attempts_;
        bool connected = false;
        try {
            connected = scanner_.connect();
        } catch (const CCmdError&) {
            // A scanner that is back but not yet answering identification counts as not
            // back: the next arrival brings the next attempt.
            connected = false;
        }
        if (connected) {
            result_ = Result::Connected;
            return result_;
        }
    }
    // A pending attempt postpones the timeout: a deadline passed with an attempt still scheduled
    // times out only after that attempt has run and failed.
    if (!nextAttempt_ && now >= deadline_) {
        result_ = Result::TimedOut;
    }
    return result_;
}

CWaitDeviceArrivalLogic::Result CWaitDeviceArrivalLogic::Run(IDeviceArrivalSource* source,
                                                             IWaitClock& clock,
                                                             std::stop_token stop) {
    if (source != nullptr && source->Available()) {
        // Empties what was queued before the reset.
        source->TakeArrivals();  // only arrivals after the reset count
    }
    // A run asked to stop starts nothing new: no reset that it would then not wait for.
    if (CInterruptFlag::Raised()) {
        resetSent_ = false;
        result_ = Result::Interrupted;
        return result_;
    }
    if (Start(clock.Now()) != Result::Waiting) {
        return result_;
    }
    while (!stop.stop_requested()) {
        if (CInterruptFlag::Raised()) {
            result_ = Result::Interrupted;
            return result_;
        }
        // Any non-empty batch counts as one arrival, timed from the clock read here.
        if (source != nullptr && source->Available() && !source->TakeArrivals().empty()) {
            OnArrival(clock.Now());
        }
        if (Poll(clock.Now()) != Result::Waiting) {
            return result_;
        }
        clock.SleepFor(kPollInterval);
    }
    // A stop request returns Waiting and leaves result_ as it was.
    return Result::Waiting;
}
