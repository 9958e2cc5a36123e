#pragma once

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
    // The result set changed: lamps and the result text are to be refreshed.
    virtual void ResultsChanged() {}
    // The check's worker ended with this result (0 pass, -1 stopped or failed, -2 skipped,
    // any other value failed).
    virtual void CheckEnded(int result) { (void)result; }
};
