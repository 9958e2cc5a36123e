#pragma once

#include <atomic>
#include <cstdint>

#include "qa/CCheckProcedure.h"
#include "qa/CSensorDebounce.h"

class CScanner;

// The checker's first check, "Sensor Check": every watched key and sensor must first be
// released (phase I, item "Sensor Off check"), then each must be operated at least once
// (phase II, item "Sensor ON check"). The sensor state is polled as fast as the scanner
// answers and filtered by the per-bit debounce, so contact chatter counts for nothing.
//
// Settings (section "Sensor Check"): "WaitTime" (1000 ms), "MonitoringTime" (500 ms, the
// debounce time), "ChataCount" (5 samples), "PspMotorLoopLimitTime" (10 s per phase).
// A phase that runs out of time shows the notice "Sensor Check Time Out!" and the check
// fails; a stop or skip request ends it with -1 at the next poll.
class CSensorCheckProcedure : public CCheckProcedure {
public:
    static constexpr const char* kName = "Sensor Check";
    static constexpr const char* kOffItem = "Sensor Off check";
    static constexpr const char* kOnItem = "Sensor ON check";
    static constexpr const char* kTimeOutText = "Sensor Check Time Out!";

    CSensorCheckProcedure(Context context, CScanner& scanner);
    ~CSensorCheckProcedure() override;

    std::string CheckName() const override { return kName; }
    bool AdvanceWhenDone() const override { return true; }
    bool RecordPassAutomatically() const override { return true; }

    // For the page's timer, from any thread: the last raw sensor state, the inputs detected
    // in the running phase (released in phase I, operated in phase II) and the phase (0 when
    // none runs). All 0 before and after the check.
    std::uint32_t ShownState() const { return shownState_.load(); }
    std::uint32_t ShownDetected() const { return shownDetected_.load(); }
    int Phase() const { return phase_.load(); }

protected:
    int Check() override;

private:
    enum class PhaseEnd { kDone, kStopped, kTimedOut };
    // Polls until every watched input is detected; operated: phase II (the bits set, kept
    // once detected), else phase I (the bits clear).
    PhaseEnd RunPhase(bool operated, std::int64_t limitMs, std::uint32_t& detected);
    void AddPhaseItem(const char* item, std::uint32_t detected, bool passed);
    void ClearShown();

    CScanner& scanner_;
    CSensorDebounce debounce_;
    std::atomic<std::uint32_t> shownState_{0};
    std::atomic<std::uint32_t> shownDetected_{0};
    std::atomic<int> phase_{0};
};
