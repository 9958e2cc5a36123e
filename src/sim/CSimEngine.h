#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/CSimCommandTable.h"
#include "sim/CSimConfig.h"
#include "sim/CSimLedWarmth.h"
#include "sim/CSimState.h"
#include "sim/SimLive.h"

class CSimIdentityCommands;
class CSimServiceCommands;
class CSimMemoryCommands;
class CSimMechanismCommands;
class CSimScanCommands;
class CSimImageCommands;

// The scanner behind the bus: its state, the command table and the rules every command
// passes through (configured faults, boot-program limits, sense bookkeeping). Handler groups
// register into the table and act on the state through this object. Not thread-safe by
// itself: CSimScanner serialises every call.
class CSimEngine {
public:
    // Sensor-state bits.
    static constexpr std::uint32_t kBitStopKey = 1u << 31;
    static constexpr std::uint32_t kBitStartKey = 1u << 30;
    static constexpr std::uint32_t kBitPowerKey = 1u << 29;
    static constexpr std::uint32_t kBitCoverOpen = (1u << 26) | (1u << 2);
    static constexpr std::uint32_t kBitPathExit = 1u << 25;
    static constexpr std::uint32_t kBitPaperOnTray = 1u << 24;
    static constexpr std::uint32_t kBitPathEntry = 1u << 8;
    static constexpr std::uint32_t kBitRegistration = 1u << 1;

    // Requests that only the bus owner can carry out, made by handlers.
    enum class BusRequest { None, Reset, Boot, Disconnect };

    CSimEngine(CSimConfig config, CSimState& state);
    ~CSimEngine();
    CSimEngine(const CSimEngine&) = delete;
    CSimEngine& operator=(const CSimEngine&) = delete;

    // One command: faults, dispatch and sense bookkeeping. Never throws.
    SimResult Execute(const SimExchange& exchange);

    CSimCommandTable& Table() { return table_; }
    const CSimConfig& Config() const { return config_; }
    CSimState& State() { return state_; }
    SimLive& Live() { return live_; }
    // The imaging of the sheet a scan sees now: the configured chart, or the same sheet
    // blank when the operator put blank paper on the tray.
    SimImaging SheetImaging() const;
    CSimLedWarmth& LedWarmth() { return ledWarmth_; }

    // A command reaches the scanner at wall time wallMs: it is in use, so its LEDs are lit.
    void Use(std::chrono::milliseconds wallMs);

    // Handlers call this after changing non-volatile state; the owner saves it.
    void MarkDirty() { dirty_ = true; }
    bool TakeDirty();
    // Whether the operator's inputs changed (a sheet taken from the tray), so that the
    // owner stores them.
    bool TakeOperatorChanged();
    void RequestBus(BusRequest request) { busRequest_ = request; }
    BusRequest TakeBusRequest();

    // The 32-bit sensor state as FF 52h reports it.
    std::uint32_t SensorState() const;
    // Moves the sheet that the running motors carry along the paper path up to the present
    // time; a sheet enters when the pick and main motors run with paper on the tray, and is
    // counted when it has left past the exit sensor.
    void MovePaper();
    // A condition that keeps a command needing paper from running, if any.
    std::optional<SimSenseCondition> PaperCondition(bool needPaperOnTray) const;
    // Passes the sheet in the path, or one from the tray, through the scanner: the
    // double-feed sensor measures it and the sheet counters count it.
    void FeedSheet();
    // Brings the sheet in the path, or one from the tray, to a stop with its leading edge at
    // leadMm along the path.
    void HoldSheet(double leadMm);
    // Whether the sheet covers the point atMm of the path.
    bool SheetCovers(double atMm) const;
    // Status byte 2: the double-feed sensor's light reading.
    int DfdLightReading() const;

    // Applies the operator script, and the steps scheduled since, up to the given time.
    void RunOperator(std::chrono::milliseconds now);
    // Schedules steps handed over by another program; their times count from startMs.
    void ScheduleOperator(const std::vector<CSimConfig::OperatorStep>& steps, long long startMs);
    // Puts the sheet the operator holds at the entry into the path, or takes it away when
    // the operator withdrew it.
    void FollowHandFedSheet();
    // Adds a record for a hardware error code to the error log, newest first.
    void LogError(std::uint32_t code);
    // A power cycle of the volatile part (reset, boot switch): actuators stop, sense clears.
    void PowerCycle();
    // Another unit on the bench: its own configuration (sensors, LEDs, feed, double-feed
    // sensor) from now on, powered up afresh. The operator's script runs on as it was: it is
    // the bench's, not the unit's. The owner loads the unit's state.
    void ReplaceUnit(CSimConfig config);

    // Revision text as the inquiry reports it now (the boot program's when it runs).
    const std::string& Revision() const;

private:
    struct OperatorEvent {
        long long atMs;
        CSimConfig::OperatorAction action;
        int bit;
        bool value;
    };
    // The timed events one operator step makes: a press and its release, the bounces of a
    // bouncing key, a condition and its end.
    static void Expand(const CSimConfig::OperatorStep& step, long long startMs,
                       std::vector<OperatorEvent>& events);
    void Apply(const OperatorEvent& event);
    // Takes a sheet (two on a double feed) from the tray into the path.
    void PickSheet();
    // The sheet held at the entry is taken in: the operator's hand lets go of it.
    void TakeHandFedSheet();
    std::optional<SimResult> InjectFault(const SimExchange& exchange,
                                         const CSimConfig::Fault*& shortRead);
    bool AllowedInBootProgram(const SimExchange& exchange) const;

    CSimConfig config_;
    CSimState& state_;
    SimLive live_;
    CSimLedWarmth ledWarmth_;
    CSimCommandTable table_;
    bool dirty_ = false;
    bool operatorChanged_ = false;
    BusRequest busRequest_ = BusRequest::None;
    std::vector<OperatorEvent> operatorEvents_;
    std::size_t nextOperatorEvent_ = 0;
    std::vector<OperatorEvent> scheduledEvents_;  // handed over later, in time order

    std::unique_ptr<CSimIdentityCommands> identity_;
    std::unique_ptr<CSimServiceCommands> service_;
    std::unique_ptr<CSimMemoryCommands> memory_;
    std::unique_ptr<CSimMechanismCommands> mechanism_;
    std::unique_ptr<CSimScanCommands> scan_;
    std::unique_ptr<CSimImageCommands> image_;
};
