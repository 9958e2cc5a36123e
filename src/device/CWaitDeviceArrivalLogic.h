#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "device/IDeviceArrivalSource.h"
#include "device/IWaitClock.h"

// The reset-and-wait behind the device-arrival window: restart the scanner, then connect again
// once it is back. The first attempt comes 12000 ms after the reset; every device arrival
// (re)starts a 4000 ms wait, so a burst of arrivals leads to one attempt, 4000 ms after the
// last. A failed attempt waits for the next arrival.
//
// A scanner that never returns would keep the wait open for ever, so the wait also ends after
// a time limit (result TimedOut); an attempt already due when the limit passes still runs.
//
// The window drives it with Start, OnArrival and Poll on its timer; headless callers use Run,
// which also ends when the process is asked to stop (CInterruptFlag).
class CWaitDeviceArrivalLogic {
public:
    using TimePoint = IWaitClock::TimePoint;

    static constexpr std::chrono::milliseconds kFirstAttemptDelay{12000};
    static constexpr std::chrono::milliseconds kArrivalDelay{4000};
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{120000};
    static constexpr std::chrono::milliseconds kPollInterval{100};

    enum class Result {
        Waiting = 0,
        Connected = 1,    // the scanner was reset and is connected and identified again
        ResetFailed = 2,  // the reset command failed; nothing is connected
        TimedOut = 3,     // the scanner did not come back within the time limit
        Interrupted = 4,  // asked to stop first (Run only); ResetSent says whether it was reset
    };

    // What the wait asks of the scanner object.
    struct Scanner {
        std::function<void()> reselect;        // the reset command; throws CCmdError on failure
        std::function<void()> closeTransport;  // closes the active transport
        std::function<bool()> connect;  // connects with full identification; may throw CCmdError
    };

    explicit CWaitDeviceArrivalLogic(Scanner scanner,
                                     std::chrono::milliseconds timeLimit = kDefaultTimeLimit);

    // The text the window shows: the given message, or the standard caution text when empty.
    static std::string DisplayText(const std::string& message);
    static std::string CautionText();

    // Sends the reset, closes the transport and schedules the first attempt. ResetFailed when
    // the reset command failed (its error is discarded), otherwise Waiting.
    Result Start(TimePoint now);
    // A device arrived: the next attempt comes kArrivalDelay from now.
    void OnArrival(TimePoint now);
    // Makes the attempt that is due, and ends the wait at the time limit.
    Result Poll(TimePoint now);

    Result Current() const { return result_; }
    std::optional<TimePoint> NextAttempt() const { return nextAttempt_; }
    int Attempts() const { return attempts_; }
    // Whether the reset command was answered (the scanner then restarts on its own).
    bool ResetSent() const { return resetSent_; }

    // Start, then poll every kPollInterval, taking arrivals from source (may be null: no
    // notifications), until the wait ends or stop is requested (then Waiting). A request to
    // stop the process ends it with Interrupted within a poll interval; one that came before
    // sends no reset at all.
    Result Run(IDeviceArrivalSource* source, IWaitClock& clock = IWaitClock::Steady(),
               std::stop_token stop = {});

private:
    Scanner scanner_;
    std::chrono::milliseconds timeLimit_;
    Result result_ = Result::Waiting;
    std::optional<TimePoint> nextAttempt_;
    TimePoint deadline_{};
    int attempts_ = 0;
    bool resetSent_ = false;
};
