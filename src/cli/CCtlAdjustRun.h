#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCtlContext;
class CCtlProgress;
class CScannerCorvid;

// Runs one adjustment on a worker thread while the command's thread shows what it reports on
// standard error: one progress line that counts the procedure's steps (log lines that start
// with one of the markers) and, on a terminal, shows its newest progress text in place; in a
// log each progress text is a line, a flash write's or read's once. Messages for the user
// stand on lines of their own.
class CCtlAdjustRun {
public:
    struct Steps {
        std::vector<std::string> markers;  // log line prefixes that each count one step
        int total = 0;                     // 0: no bar
    };

    CCtlAdjustRun(CCtlContext& context, std::string label, Steps steps);
    ~CCtlAdjustRun();

    // Runs the work; its exception, if any, is thrown here after everything it reported
    // has been shown.
    void Run(const std::function<void(CScannerCorvid&)>& work);

    // The messages the procedure raised for the user (its message boxes), in order.
    const std::vector<std::string>& Notices() const { return notices_; }

private:
    void Drain(CScannerCorvid& scanner);

    CCtlContext& context_;
    std::string label_;
    Steps steps_;
    std::atomic<int> done_{0};
    std::vector<std::string> notices_;
    std::unique_ptr<CCtlProgress> bar_;
    std::string lastSeries_;  // the kind of the last flash progress text shown
};
