/*
 * Runs a check's Check on a worker thread or on the caller and keeps its outcome in the shared
 * result set and its own line items. Start and RunOnThisThread reset the request flags and the
 * check's results, then RunWorker maps Check's return to a result and records OK or NG. Every
 * record or clear ends in Refresh so the sink can redraw. workerMutex_ guards the thread object,
 * itemsMutex_ guards items_ and ownOutcome_, and atomics carry the running, request and result
 * state between threads.
 */
#include "qa/CCheckProcedure.h"

#include <algorithm>
#include <chrono>

CCheckProcedure::CCheckProcedure(Context context)
    : context_(std::move(context)), status_(context_.sink) {}

CCheckProcedure::~CCheckProcedure() {
    // A worker left running would use a check that no longer exists.
    RequestStop();
    // The stop comes first so that a polling Check returns and the join does not wait out the
    // whole check.
    Wait();
}

void CCheckProcedure::Start() {
    std::lock_guard lock(workerMutex_);
    // A Start while a worker runs changes nothing: flags and results stay as they are.
    if (running_.load()) {
        return;
    }
    // A finished worker must still be joined; assigning to a joinable std::thread would call
    // std::terminate.
    if (worker_.joinable()) {
        worker_.join();
    }
    skipRequested_ = false;
    stopRequested_ = false;
    ClearOwnResults();
    // Set before the thread exists, so Running() is true as soon as Start returns; the catch
    // clears it when std::thread throws.
    running_ = true;
    try {
        worker_ = std::thread([this] {
            const int result = RunWorker();
            lastResult_ = result;
            running_ = false;
            // The sink is told on the worker thread, after lastResult_ and running_ already hold
            // the final state.
            context_.sink.CheckEnded(result);
        });
    } catch (...) {
        running_ = false;
        throw;
    }
}

int CCheckProcedure::RunOnThisThread() {
    // Joins any earlier worker so the two runs never share flags or results.
    Wait();
    skipRequested_ = false;
    stopRequested_ = false;
    ClearOwnResults();
    running_ = true;
    const int result = RunWorker();
    lastResult_ = result;
    running_ = false;
    context_.sink.CheckEnded(result);
    return result;
}

void CCheckProcedure::Wait() {
    std::lock_guard lock(workerMutex_);
    // The id test keeps a call made on the worker itself from joining its own thread, which would
    // throw.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) {
        worker_.join();
    }
}

void CCheckProcedure::RequestSkip() {
    skipRequested_ = true;
    // Setting stop as well makes the check's StopRequested polls end it; RunWorker tells skip from
    // stop by skipRequested_.
    stopRequested_ = true;
}

void CCheckProcedure::RequestStop() {
    stopRequested_ = true;
}

int CCheckProcedure::RunWorker() {
    int result = Check();
    // Only -1 turns into -2; under a skip, another failing value keeps its value and is recorded
    // NG, and 0 still counts as a pass.
    if (SkipRequested() && result == -1) {
        result = -2;
        RecordNG();
    } else if (result == 0) {
        // With automatic pass off, a 0 records nothing here and the check records its own outcome.
        if (RecordPassAutomatically()) {
            RecordOK();
        }
    } else {
        RecordNG();
    }
    return result;
}

void CCheckProcedure::Refresh() {
    context_.sink.ResultsChanged();
}

void CCheckProcedure::ClearAllResults() {
    context_.results.Clear();
    {
        std::lock_guard lock(itemsMutex_);
        items_.clear();
        ownOutcome_.clear();
    }
    Refresh();
}

void CCheckProcedure::ClearOwnResults() {
    context_.results.Remove(CheckName());
    {
        std::lock_guard lock(itemsMutex_);
        items_.clear();
        ownOutcome_.clear();
    }
    Refresh();
}

void CCheckProcedure::RecordOwn(std::string_view value) {
    context_.results.Record(CheckName(), value);
    {
        std::lock_guard lock(itemsMutex_);
        ownOutcome_ = value;
    }
    Refresh();
}

void CCheckProcedure::RecordOK() {
    RecordOwn(CResultSet::kOK);
}

void CCheckProcedure::RecordNG() {
    RecordOwn(CResultSet::kNG);
}

void CCheckProcedure::RecordItem(std::string_view item, std::string_view value) {
    std::string name = CheckName();
    name += '.';
    name += item;
    context_.results.Record(name, value);
    Refresh();
}

bool CCheckProcedure::OwnResultIsNG() const {
    return context_.results.LookUp(CheckName()) == CResultSet::kNG;
}

bool CCheckProcedure::AllResultsPass() const {
    return context_.results.AllPass();
}

void CCheckProcedure::AddLineItem(CLineResultItem item) {
    // Only a failed item goes to the result set's failures and triggers a refresh; every item goes
    // to items_.
    if (item.outcome == CResultSet::kNG) {
        context_.results.KeepFailure(item);
        Refresh();
    }
    std::lock_guard lock(itemsMutex_);
    items_.push_back(std::move(item));
}

std::vector<CLineResultItem> CCheckProcedure::LineItems() const {
    std::lock_guard lock(itemsMutex_);
    std::vector<CLineResultItem> items = items_;
    if (!ownOutcome_.empty() && !CheckName().empty()) {
        // The check itself is appended with ownOutcome_ as both value and outcome, but only when
        // the outcome is recorded and the check has a name.
        items.push_back({CheckName(), ownOutcome_, "", "", ownOutcome_});
    }
    return items;
}

std::int32_t CCheckProcedure::SettingInt(std::string_view key, std::int32_t defaultValue) const {
    return context_.toolIni.ReadInt(SettingsSection(), key, defaultValue);
}

std::string CCheckProcedure::SettingString(std::string_view key,
                                           std::string_view defaultValue) const {
    std::string value(defaultValue);
    context_.toolIni.ReadString(SettingsSection(), key, defaultValue, value, 1024);
    return value;
}

void CCheckProcedure::Pause() {
    // Slices, so that a stop request does not wait for the rest of a long pause.
    constexpr std::chrono::milliseconds kSlice{100};
    // A negative WaitTime counts as 0, so there is no pause; 250 ms sleeps 100, 100, then 50,
    // testing for a stop before each slice.
    auto remaining = std::chrono::milliseconds(std::max(SettingInt("WaitTime", 1000), 0));
    while (remaining.count() > 0 && !StopRequested()) {
        const auto step = std::min(remaining, kSlice);
        context_.clock.SleepFor(step);
        remaining -= step;
    }
}

std::int64_t CCheckProcedure::TickMs() const {
    // Milliseconds since the clock's epoch; only differences between two ticks have meaning.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               context_.clock.Now().time_since_epoch())
        .count();
}
