#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/CToolIniFile.h"
#include "device/IWaitClock.h"
#include "qa/CCheckProcStatusManager.h"
#include "qa/CLineResultItem.h"
#include "qa/CResultSet.h"
#include "qa/ICheckStatusSink.h"

// One check of the checker's sequence, without a window: the checker wizard's pages and
// `hxd118ctl check` run the same procedures. A check runs on a worker thread of its own
// (Start), reports through the sink, records its outcome in the result set shared by every
// check of the run, and polls StopRequested so that it ends soon after a skip or stop
// request.
//
// Results: the check's own entry is recorded under CheckName() ("OK" or "NG"); items under
// CheckName() + "." + item. Recording the check's own value removes its item entries; the
// measured items that failed (AddLineItem with "NG") are kept in the result set's failures,
// with their values and limits, until the check runs again.
//
// Settings come from the tool INI file, section SettingsSection() (the check name): "WaitTime"
// (ms, default 1000) for Pause, and each check's own keys. Pauses and time limits run on the
// given clock (the scanner's wait clock), so tests on the simulator take no real seconds.
class CCheckProcedure {
public:
    // What every check is given. The references must outlive the check.
    struct Context {
        CResultSet& results;
        ICheckStatusSink& sink;
        CToolIniFile toolIni;
        IWaitClock& clock;
    };

    explicit CCheckProcedure(Context context);
    virtual ~CCheckProcedure();
    CCheckProcedure(const CCheckProcedure&) = delete;
    CCheckProcedure& operator=(const CCheckProcedure&) = delete;

    // ---- What a check says about itself ------------------------------------------------

    // "Sensor Check", "CMOS Check", "Firmware Version Check"; empty for a page without a
    // check of its own.
    virtual std::string CheckName() const { return {}; }
    virtual std::string SettingsSection() const { return CheckName(); }
    // Whether the wizard moves on to the next page when the check has ended.
    virtual bool AdvanceWhenDone() const { return false; }
    // Whether a check that returns 0 is recorded "OK" by the worker (else it records its own
    // outcome, or none).
    virtual bool RecordPassAutomatically() const { return false; }

    // ---- Running ------------------------------------------------------------------------

    // Clears the check's own results and starts the worker unless one runs. Throws
    // std::system_error when the thread cannot be started (the wizard then ends).
    void Start();
    // Runs the worker body on the calling thread (the command line runs checks one by one).
    int RunOnThisThread();
    // Waits until the worker has ended (none running: returns at once).
    void Wait();
    bool Running() const { return running_.load(); }
    // The result of the last run (0 pass, -1 stopped or failed, -2 skipped).
    int LastResult() const { return lastResult_.load(); }

    // Skip ("Ski&p"): the running check ends with -1 at its next poll and is recorded "NG",
    // its result becoming -2. Stop (the page is being left): the check ends at its next poll.
    // Both stay set until the next Start.
    void RequestSkip();
    void RequestStop();
    bool SkipRequested() const { return skipRequested_.load(); }
    bool StopRequested() const { return stopRequested_.load(); }

    // ---- Results ------------------------------------------------------------------------

    void ClearAllResults();
    // Removes every entry that starts with the check name, and the line items.
    void ClearOwnResults();
    void RecordOK();
    void RecordNG();
    void RecordItem(std::string_view item, std::string_view value);
    bool OwnResultIsNG() const;
    bool AllResultsPass() const;
    CResultSet& Results() { return context_.results; }

    // The items of the last run for a line record: the check's own measured items, then the
    // check itself once its outcome is recorded.
    std::vector<CLineResultItem> LineItems() const;

    // ---- Settings and time --------------------------------------------------------------

    std::int32_t SettingInt(std::string_view key, std::int32_t defaultValue) const;
    // Read into a 1024-byte buffer, as the original did.
    std::string SettingString(std::string_view key, std::string_view defaultValue) const;
    // Sleeps "WaitTime" ms (default 1000); ends early when a stop is requested.
    void Pause();
    IWaitClock& Clock() const { return context_.clock; }
    // The clock's time in milliseconds (a monotonic tick).
    std::int64_t TickMs() const;
    const CToolIniFile& ToolIni() const { return context_.toolIni; }

protected:
    // The check itself: 0 pass, any other value fail, -1 when it stopped on a request.
    virtual int Check() { return 0; }
    // The worker body: runs Check and records by the rules (see RunOnThisThread).
    virtual int RunWorker();

    // Adds a measured item for the line record; a failed one is also kept in the result
    // set's failures.
    void AddLineItem(CLineResultItem item);
    CCheckProcStatusManager& Status() { return status_; }
    ICheckStatusSink& Sink() { return context_.sink; }

private:
    void Refresh();
    void RecordOwn(std::string_view value);

    Context context_;
    CCheckProcStatusManager status_;
    std::thread worker_;
    std::mutex workerMutex_;
    std::atomic<bool> running_{false};
    std::atomic<bool> skipRequested_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<int> lastResult_{0};
    mutable std::mutex itemsMutex_;
    std::vector<CLineResultItem> items_;
    std::string ownOutcome_;
};
