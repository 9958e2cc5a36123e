#pragma once

#include <cstdint>
#include <string>

// Where a running check reports: the checker wizard's page or the command line implements it.
// Every call comes from the check's worker thread; an implementation hands the texts on to
// its own thread (a window posts them to itself) and must not block for long.
class ICheckStatusSink {
public:
    virtual ~ICheckStatusSink() = default;

    // The newest status text; it replaces the one shown.
    virtual void StatusText(const std::string& text) = 0;
    // A text the user must acknowledge (the window shows a message box with an empty
    // caption): the sensor check's time-out, a failed firmware version read.
    virtual void Notice(const std::string& text) { (void)text; }
    // The sensor check's watch after each read of the sensor state: its phase (1: every
    // watched input released, 2: each one operated), the watched inputs found in the state the
    // phase asks for so far, and how long the phase has run and may run. An operator is told
    // from it what is still to do and how long is left.
    virtual void SensorWatch(int phase, std::uint32_t found, std::uint32_t watched,
                             std::int64_t elapsedMs, std::int64_t limitMs) {
        (void)phase, (void)found, (void)watched, (void)elapsedMs, (void)limitMs;
    }
    // The result set changed: lamps and the result text are to be refreshed.
    virtual void ResultsChanged() {}
    // The check's worker ended with this result (0 pass, -1 stopped or failed, -2 skipped,
    // any other value failed).
    virtual void CheckEnded(int result) { (void)result; }
};
