/*
 * Runs the simulated scanner one command at a time over a persistent CSimState and a set of live
 * values. The constructor expands the operator script into timed events, sorted by time, and lets
 * six command groups register their handlers in one table. Execute counts each command, moves the
 * paper, checks disconnect faults, the boot-program filter and injected faults, then dispatches,
 * cuts short reads and records sense. RunOperator applies operator events that are due by the
 * simulator clock. The Take methods hand flags such as dirty, operator-changed and bus requests to
 * the caller, clearing them as they are read.
 */
#include "sim/CSimEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <new>

#include "sim/CSimIdentityCommands.h"
#include "sim/CSimImageCommands.h"
#include "sim/CSimLightModel.h"
#include "sim/CSimMechanismCommands.h"
#include "sim/CSimMemoryCommands.h"
#include "sim/CSimScanCommands.h"
#include "sim/CSimServiceCommands.h"
#include "sim/SimReply.h"

namespace {

// Keeps keys that include a sub-code apart from plain operation keys: op 28h with data type 2Ah
// gives 1282Ah, while the op alone stays below 100h.
constexpr std::uint32_t kSubKeyFlag = 0x10000;

// Fault and use-count keys: the operation code alone, or with its data type code / sub-code.
std::uint32_t CommandKey(Byte op) {
    return op;
}
std::uint32_t CommandKey(Byte op, Byte sub) {
    return kSubKeyFlag | (std::uint32_t{op} << 8) | sub;
}
// Commands with these codes are also counted by cdb[2], so faults can target a single data type or
// sub-code.
bool HasSubCode(Byte op) {
    return op == 0x28 || op == 0x2A || op == 0xFF;
}

}  // namespace

namespace {

// Built from the per-side warm-up and cool-down of the imaging optics plus the idle-off time, both
// at construction and when ReplaceUnit swaps the configuration.
CSimLedWarmth LedWarmthOf(const CSimConfig& config) {
    std::array<CSimLedWarmth::Side, 2> sides;
    for (std::size_t s = 0; s < 2; ++s) {
        sides[s].warmUpSeconds = config.imaging.optics[s].warmUpSeconds;
        sides[s].coolDownSeconds = config.imaging.optics[s].coolDownSeconds;
    }
    return CSimLedWarmth(sides, config.ledIdleOffMs);
}

}  // namespace

CSimEngine::CSimEngine(CSimConfig config, CSimState& state)
    : config_(std::move(config)), state_(state), ledWarmth_(LedWarmthOf(config_)) {
    for (const auto& text : config_.pendingTexts) {
        live_.pendingTexts.push_back(text);
    }
    for (const auto& step : config_.operatorScript) {
        // Script steps are placed from time 0. The stable sort keeps the events of equal time in
        // the order they were expanded, so a step and its own reversal never swap.
        Expand(step, 0, operatorEvents_);
    }
    std::stable_sort(
        operatorEvents_.begin(), operatorEvents_.end(),
        [](const OperatorEvent& a, const OperatorEvent& b) { return a.atMs < b.atMs; });

    identity_ = std::make_unique<CSimIdentityCommands>(*this);
    service_ = std::make_unique<CSimServiceCommands>(*this);
    memory_ = std::make_unique<CSimMemoryCommands>(*this);
    mechanism_ = std::make_unique<CSimMechanismCommands>(*this);
    scan_ = std::make_unique<CSimScanCommands>(*this);
    image_ = std::make_unique<CSimImageCommands>(*this);
    identity_->Register(table_);
    service_->Register(table_);
    memory_->Register(table_);
    mechanism_->Register(table_);
    scan_->Register(table_);
    // The scanning side registers last, so its handlers are the ones that answer.
    image_->Register(table_);
}

CSimEngine::~CSimEngine() = default;

// Read-and-clear: each change is reported to exactly one caller.
bool CSimEngine::TakeOperatorChanged() {
    const bool changed = operatorChanged_;
    operatorChanged_ = false;
    return changed;
}

// Also reports dirty flash, but clears only the engine's own flag; the flash's flag is not reset
// here.
bool CSimEngine::TakeDirty() {
    const bool dirty = dirty_ || state_.flash.Dirty();
    dirty_ = false;
    return dirty;
}

CSimEngine::BusRequest CSimEngine::TakeBusRequest() {
    const BusRequest request = busRequest_;
    busRequest_ = BusRequest::None;
    return request;
}

const std::string& CSimEngine::Revision() const {
    return state_.bootProgram ? config_.bootRevision : config_.revision;
}

// A jam forces the entry and registration bits on even when no sheet is in the path.
std::uint32_t CSimEngine::SensorState() const {
    std::uint32_t bits = live_.inputBits | live_.timedBits;
    if (live_.paperOnTray) bits |= kBitPaperOnTray;
    if (live_.coverOpen) bits |= kBitCoverOpen;
    const CSimConfig::PaperPath& path = config_.paperPath;
    if (SheetCovers(path.entryMm)) bits |= kBitPathEntry;
    if (SheetCovers(path.registrationMm)) bits |= kBitRegistration;
    if (SheetCovers(path.exitMm)) bits |= kBitPathExit;
    if (live_.paperJam) bits |= kBitPathEntry | kBitRegistration;
    return bits;
}

// A point is covered when the lead edge has reached it and the tail, the lead minus the chart
// length, has not. With a 297 mm chart and a lead at 100 mm, the 12 mm entry is covered, since the
// tail is at −197.
bool CSimEngine::SheetCovers(double atMm) const {
    return live_.SheetInPath() && live_.sheetLeadMm >= atMm &&
           live_.sheetLeadMm - config_.imaging.chart.lengthMm < atMm;
}

// With the default reading at zero of 200, 1 per step and a light value of 100: 200 × exp(−0.5) ≈
// 121.3, so 121. Two sheets divide that by 1.6, giving 76. The max(1, …) keeps the divisor from
// being zero.
int CSimEngine::DfdLightReading() const {
    // The double-feed sensor sits at the entry of the paper path.
    if (!SheetCovers(config_.paperPath.entryMm)) {
        return config_.dfdEmptyReading;
    }
    // A sheet over the sensor: the light value attenuates the reading, steeply at first.
    const double zero = std::max(1, config_.dfdReadingAtZero);
    const double reading = zero *
                           std::exp(-live_.dfdLightValue * config_.dfdReadingPerStep / zero) /
                           (live_.sheetsTogether > 1 ? 1.6 : 1.0);
    return static_cast<int>(std::clamp(std::lround(reading), 0L, 255L));
}

void CSimEngine::MovePaper() {
    // The timestamp moves even when the paper cannot move, so time spent stopped, jammed or open
    // is never added later.
    const long long elapsed = live_.nowMs - live_.paperMovedAtMs;
    live_.paperMovedAtMs = live_.nowMs;
    if (live_.paperJam || live_.coverOpen || !live_.mainMotor.Running()) {
        return;
    }
    if (!live_.SheetInPath()) {
        // A newly picked sheet starts with its lead at 0 mm and does not advance on the call that
        // picks it.
        if (live_.pickMotor.Running() && live_.paperOnTray) {
            PickSheet();
            live_.sheetLeadMm = 0.0;
        }
        return;
    }
    if (elapsed > 0) {
        // Any running time with the motor on takes a hand-held sheet into the rollers.
        TakeHandFedSheet();
    }
    // At 250 mm/s, 40 ms moves the sheet 10 mm; once the tail passes the exit sensor, FeedSheet
    // finishes the sheet.
    live_.sheetLeadMm += config_.paperPath.speedMmPerS * static_cast<double>(elapsed) / 1000.0;
    if (live_.sheetLeadMm - config_.imaging.chart.lengthMm > config_.paperPath.exitMm) {
        FeedSheet();
    }
}

std::optional<SimSenseCondition> CSimEngine::PaperCondition(bool needPaperOnTray) const {
    // The order sets which condition is reported when several hold at once: cover, then jam, then
    // an empty tray.
    if (live_.coverOpen) return SimSense::kCoverOpen;
    if (live_.paperJam) return SimSense::kPaperJam;
    if (needPaperOnTray && !live_.paperOnTray) return SimSense::kNoPaper;
    return std::nullopt;
}

void CSimEngine::PickSheet() {
    // A pending double feed takes two sheets at once. When sheetsOnTray is 0, the tray is not
    // counted and paperOnTray is left as the operator set it.
    live_.sheetsTogether = live_.doubleFeedNext ? 2 : 1;
    live_.doubleFeedNext = false;
    if (live_.sheetsOnTray > 0) {
        live_.sheetsOnTray = std::max(0, live_.sheetsOnTray - live_.sheetsTogether);
        live_.paperOnTray = live_.sheetsOnTray > 0;
    }
    operatorChanged_ = true;
}

// Clears the held flag as well, so FollowHandFedSheet will not pull the sheet back out once the
// rollers have it.
void CSimEngine::TakeHandFedSheet() {
    if (live_.handSheetInPath) {
        live_.handSheetInPath = false;
        live_.sheetHeldAtEntry = false;
        operatorChanged_ = true;
    }
}

void CSimEngine::FollowHandFedSheet() {
    if (live_.sheetHeldAtEntry && !live_.SheetInPath()) {
        // Pushed in by hand as far as it goes without the rollers: past the entry sensor (and
        // the double-feed sensor there), short of the registration sensor.
        const CSimConfig::PaperPath& path = config_.paperPath;
        // Halfway between the sensors: entry at 12 and registration at 35 put the lead at 23.5 mm.
        live_.sheetLeadMm = (path.entryMm + path.registrationMm) / 2.0;
        live_.sheetsTogether = 1;
        live_.paperMovedAtMs = live_.nowMs;
        live_.handSheetInPath = true;
    } else if (!live_.sheetHeldAtEntry && live_.handSheetInPath) {
        // Letting go of a sheet that the rollers never took removes it, setting −1 as FeedSheet
        // and PowerCycle do.
        live_.sheetLeadMm = -1.0;
        live_.handSheetInPath = false;
    }
}

// Puts a sheet at a given lead, picking one first if the path is empty.
void CSimEngine::HoldSheet(double leadMm) {
    TakeHandFedSheet();
    if (!live_.SheetInPath()) {
        PickSheet();
    }
    live_.sheetLeadMm = leadMm;
}

void CSimEngine::FeedSheet() {
    TakeHandFedSheet();
    if (!live_.SheetInPath()) {
        PickSheet();
    }
    // The double-feed sensor measures the sheet as it passes: thicker paper, or two sheets,
    // lets less through.
    const double expectedUm = SimReply::Get16(state_.dfdPage, 4);
    const double targetValue = SimReply::Get16(state_.dfdPage, 6);
    const double throughUm = config_.dfdPaperThicknessUm * live_.sheetsTogether;
    const double signal =
        config_.dfdCoefficientBase * std::exp(-(throughUm - expectedUm) / config_.dfdAttenuationUm);
    // The noise is drawn from the front optics' seed and the count of sheets passed, so each
    // sheet's noise repeats from run to run.
    const double noise = config_.dfdNoise * CSimLightModel::Spread(config_.imaging.optics[0].seed,
                                                                   40, live_.sheetsPassed);
    live_.dfdCoefficient = static_cast<int>(std::clamp(
        std::lround(config_.dfdCoefficientSlope * (signal - targetValue) + noise), 0L, 0xFFFFL));
    ++live_.sheetsPassed;
    live_.sheetLeadMm = -1.0;
    live_.sheetsTogether = 1;
    state_.CountSheet();
    MarkDirty();
}

// A BounceKey at 100 ms with count 3, on 5 and off 5 gives down 100, up 105, down 110, up 115,
// down 120, up 125. Then, when durationMs is above 0, a hold goes down at 130 and up at 130 +
// durationMs.
void CSimEngine::Expand(const CSimConfig::OperatorStep& step, long long startMs,
                        std::vector<OperatorEvent>& events) {
    const long long at = startMs + step.atMs;
    if (step.action == CSimConfig::OperatorAction::BounceKey) {
        // Contacts that chatter as the key goes down, then the hold, if any.
        long long t = at;
        for (int i = 0; i < step.count; ++i) {
            events.push_back({t, step.action, step.bit, true});
            events.push_back({t + step.onMs, step.action, step.bit, false});
            t += step.onMs + step.offMs;
        }
        if (step.durationMs > 0) {
            events.push_back({t, step.action, step.bit, true});
            events.push_back({t + step.durationMs, step.action, step.bit, false});
        }
        return;
    }
    // A PressKey always presses, whatever `value` says; the other actions set `value`, and a
    // positive duration adds the opposite event.
    const bool held = step.action == CSimConfig::OperatorAction::PressKey || step.value;
    events.push_back({at, step.action, step.bit, held});
    if (step.durationMs > 0) {
        events.push_back({at + step.durationMs, step.action, step.bit, !held});
    }
}

// Steps given at run time are offset by startMs and merged into the events still pending; they are
// sorted by time again because new steps may fall before old ones.
void CSimEngine::ScheduleOperator(const std::vector<CSimConfig::OperatorStep>& steps,
                                  long long startMs) {
    for (const auto& step : steps) {
        Expand(step, startMs, scheduledEvents_);
    }
    std::stable_sort(
        scheduledEvents_.begin(), scheduledEvents_.end(),
        [](const OperatorEvent& a, const OperatorEvent& b) { return a.atMs < b.atMs; });
}

SimImaging CSimEngine::SheetImaging() const {
    SimImaging imaging = config_.imaging;
    // Blank sheets scan with the chart's front and back content removed.
    if (live_.blankSheets) {
        imaging.chart.front.clear();
        imaging.chart.back.clear();
    }
    return imaging;
}

void CSimEngine::Apply(const OperatorEvent& e) {
    const auto setBit = [&](int bit) {
        live_.timedBits =
            e.value ? (live_.timedBits | (1u << bit)) : (live_.timedBits & ~(1u << bit));
    };
    switch (e.action) {
        case CSimConfig::OperatorAction::PressKey:
        case CSimConfig::OperatorAction::BounceKey:
            setBit(e.bit);
            break;
        case CSimConfig::OperatorAction::RegistrationSensorCovered:
            setBit(1);
            break;
        case CSimConfig::OperatorAction::ExitSensorCovered:
            setBit(25);
            break;
        case CSimConfig::OperatorAction::PaperOnTray:
            live_.paperOnTray = e.value;
            break;
        case CSimConfig::OperatorAction::CoverOpen:
            live_.coverOpen = e.value;
            break;
        case CSimConfig::OperatorAction::PaperJam:
            live_.paperJam = e.value;
            break;
        case CSimConfig::OperatorAction::DoubleFeed:
            live_.doubleFeedNext = e.value;
            break;
        case CSimConfig::OperatorAction::BlankSheets:
            // Kept in the operator file, so that a reload of it does not put the chart back.
            live_.blankSheets = e.value;
            operatorChanged_ = true;
            break;
        case CSimConfig::OperatorAction::FeedByHand:
            // Kept in the operator file too, so that a reload of it does not undo the hand.
            live_.sheetHeldAtEntry = e.value;
            operatorChanged_ = true;
            FollowHandFedSheet();
            break;
    }
}

// nextOperatorEvent_ persists, so each script event is applied once over all calls, while
// scheduled events are erased as they are applied. FollowHandFedSheet runs last so a hand-held
// sheet matches the final state.
void CSimEngine::RunOperator(std::chrono::milliseconds now) {
    live_.nowMs = now.count();
    std::size_t nextScheduled = 0;
    while (true) {
        const bool scriptDue = nextOperatorEvent_ < operatorEvents_.size() &&
                               operatorEvents_[nextOperatorEvent_].atMs <= now.count();
        const bool scheduledDue = nextScheduled < scheduledEvents_.size() &&
                                  scheduledEvents_[nextScheduled].atMs <= now.count();
        if (!scriptDue && !scheduledDue) {
            break;
        }
        // In time order across both lists; the script first at equal times.
        const bool takeScript =
            scriptDue && (!scheduledDue || operatorEvents_[nextOperatorEvent_].atMs <=
                                               scheduledEvents_[nextScheduled].atMs);
        Apply(takeScript ? operatorEvents_[nextOperatorEvent_++]
                         : scheduledEvents_[nextScheduled++]);
    }
    scheduledEvents_.erase(scheduledEvents_.begin(),
                           scheduledEvents_.begin() + static_cast<std::ptrdiff_t>(nextScheduled));
    FollowHandFedSheet();
}

// The wall clock drives LED warmth, apart from nowMs, the simulator clock that paper and operator
// events follow.
void CSimEngine::Use(std::chrono::milliseconds wallMs) {
    live_.wallMs = wallMs.count();
    ledWarmth_.Use(live_.wallMs);
}

void CSimEngine::LogError(std::uint32_t code) {
    std::array<Byte, CSimState::kErrorRecordSize> record{};
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    // If gmtime_r fails, the date bytes stay zero, and year 0 marks a record without time.
    if (gmtime_r(&now, &utc) != nullptr) {
        SimReply::Put16(record, 0, static_cast<std::uint32_t>(utc.tm_year + 1900));
        record[2] = static_cast<Byte>(utc.tm_mon + 1);
        record[3] = static_cast<Byte>(utc.tm_mday);
        record[4] = static_cast<Byte>(utc.tm_hour);
        record[5] = static_cast<Byte>(utc.tm_min);
        record[6] = static_cast<Byte>(utc.tm_sec);
    }
    char text[16];
    // Only the low 16 bits are shown, as four hex digits: code 1A2B3h is logged as "A2B3". Only
    // four characters are copied, without the terminator.
    std::snprintf(text, sizeof text, "%04X", code & 0xFFFF);
    std::copy_n(text, 4, record.begin() + 8);
    auto& log = state_.errorLog;
    log.insert(log.begin(), record);  // newest first
    if (log.size() > CSimState::kMaxErrorRecords) {
        log.resize(CSimState::kMaxErrorRecords);
    }
    MarkDirty();
}

// Clears only volatile values. The tray, cover, jam, operator bits, held sheet, blank-sheet flag,
// sheet count, use counts and the persistent state all survive.
void CSimEngine::PowerCycle() {
    live_.mainMotor = {};
    live_.pickMotor = {};
    live_.flatbedMotor = {};
    live_.ledPattern = {};
    live_.dfdAdjustMode = false;
    live_.dfdLightValue = 0;
    live_.hasSense = false;
    live_.lastSense = {};
    live_.diagnosticCode = 0;
    live_.sheetLeadMm = -1.0;
    live_.handSheetInPath = false;  // still held: back in the path at the next look
    live_.sheetsTogether = 1;
    live_.dfdCoefficient = 0;
    live_.ram.clear();
    ledWarmth_.Off(live_.wallMs);
}

// Also clears the counts that faults match against, so the new unit's faults count from its own
// first command.
void CSimEngine::ReplaceUnit(CSimConfig config) {
    PowerCycle();
    config_ = std::move(config);
    ledWarmth_ = LedWarmthOf(config_);
    live_.sheetsPassed = 0;
    live_.uses.clear();
    live_.commandCount = 0;
}

bool CSimEngine::AllowedInBootProgram(const SimExchange& exchange) const {
    switch (exchange.cdb[0]) {
        case 0x00:
        case 0x03:
        case 0x12:
        case 0x1C:
        case 0x2C:
        case 0x2D:
        case 0x2E:
        case 0x3B:
        case 0x3C:
            return true;
        // For FFh, the sub-code in cdb[2] decides; a CDB shorter than three bytes is refused.
        case 0xFF:
            return exchange.cdb.size() > 2 &&
                   (exchange.cdb[2] == 0x65 || exchange.cdb[2] == 0x66 || exchange.cdb[2] == 0xC7);
        default:
            return false;
    }
}

// Every call counts a use, whether or not any fault matches. Faults with a sub count sub-code
// uses, and a fault with use 3 and times 2 fires on uses 3 and 4. Sense and HardwareError faults
// return at once, while ShortRead and FlashWriteLost only set a flag and let later faults still
// match.
std::optional<SimResult> CSimEngine::InjectFault(const SimExchange& exchange,
                                                 const CSimConfig::Fault*& shortRead) {
    const Byte op = exchange.cdb[0];
    const bool hasSub = HasSubCode(op) && exchange.cdb.size() > 2;
    const int opUses = ++live_.uses[CommandKey(op)];
    const int subUses = hasSub ? ++live_.uses[CommandKey(op, exchange.cdb[2])] : 0;

    for (const auto& fault : config_.faults) {
        if (fault.kind == CSimConfig::FaultKind::Disconnect) {
            continue;
        }
        if (fault.operationCode != op) continue;
        int uses = opUses;
        if (fault.sub) {
            if (!hasSub || *fault.sub != exchange.cdb[2]) continue;
            uses = subUses;
        }
        // In long long: a fault may be configured from its use 2^30 on for 2^30 uses.
        if (uses < fault.use || uses >= static_cast<long long>(fault.use) + fault.times) continue;
        switch (fault.kind) {
            case CSimConfig::FaultKind::Sense:
                return SimReply::Fail(fault.sense);
            case CSimConfig::FaultKind::HardwareError:
                live_.diagnosticCode = fault.hardwareCode;
                LogError(fault.hardwareCode);
                return SimReply::Fail(SimSense::kHardwareError);
            case CSimConfig::FaultKind::ShortRead:
                shortRead = &fault;
                break;
            case CSimConfig::FaultKind::FlashWriteLost:
                live_.loseFlashWrite = true;
                break;
            default:
                break;
        }
    }
    return std::nullopt;
}

SimResult CSimEngine::Execute(const SimExchange& exchange) {
    // Every command is counted before any check, empty or refused ones too, so a disconnect with
    // use 5 and times 2 drops commands 5 and 6.
    ++live_.commandCount;
    // The paper moves before the command runs, so sensor bits and sheet feeds reflect the time
    // since the previous command.
    MovePaper();
    for (const auto& fault : config_.faults) {
        if (fault.kind == CSimConfig::FaultKind::Disconnect &&
            live_.commandCount >= static_cast<std::uint64_t>(fault.use) &&
            live_.commandCount <
                static_cast<std::uint64_t>(fault.use) + static_cast<std::uint64_t>(fault.times)) {
            RequestBus(BusRequest::Disconnect);
            SimResult gone;
            gone.good = false;
            gone.connected = false;
            return gone;
        }
    }

    SimResult result;
    if (exchange.cdb.empty()) {
        result = SimReply::Fail(SimSense::kInvalidFieldInCdb);
    } else if (state_.bootProgram && !AllowedInBootProgram(exchange)) {
        result = SimReply::Fail(SimSense::kInvalidOperationCode);
    } else {
        const CSimConfig::Fault* shortRead = nullptr;
        // Cleared before and after, so a lost flash write applies only to the dispatch of this one
        // command.
        live_.loseFlashWrite = false;
        if (auto fault = InjectFault(exchange, shortRead)) {
            result = *fault;
        } else {
            try {
                result = table_.Dispatch(exchange);
            } catch (const std::bad_alloc&) {
                result = SimReply::Fail(SimSense::kInvalidFieldInCdb);
            } catch (const std::exception&) {
                // A handler that cannot finish must not take the scanner down with it.
                result = SimReply::Fail(SimSense::kInvalidFieldInCdb);
            }
            // A read that ends short by itself (the last piece of a page: NO SENSE with the
            // incorrect-length bit) is cut to the fault's bytes too, so that the fault sends
            // only that many bytes whatever the read's length.
            const bool endedShort = !result.good && (result.sense[2] & 0x0F) == 0 &&
                                    (result.sense[2] & SimSense::kIncorrectLengthBit) != 0;
            // A 512-byte read with shortBytes 100 returns 100 bytes and NO SENSE with incorrect
            // length and a residue of 412. A read that already ended at 80 bytes stays as it is,
            // since 100 is not below 80.
            if (shortRead && (result.good || endedShort) &&
                exchange.direction == SimDirection::In) {
                const std::size_t requested = std::min<std::size_t>(
                    SimReply::TransferLength(exchange.cdb), exchange.dataIn.size());
                if (shortRead->shortBytes < requested &&
                    (result.good || shortRead->shortBytes < result.transferred)) {
                    result.transferred = std::min(result.transferred, shortRead->shortBytes);
                    result.good = false;
                    result.sense =
                        SimSense::Build(SimSense::kNoSense, true,
                                        static_cast<std::uint32_t>(requested - result.transferred));
                }
            }
        }
        live_.loseFlashWrite = false;
    }
    // A good REQUEST SENSE keeps the stored sense, while any other good command clears it.
    const bool isRequestSense = !exchange.cdb.empty() && exchange.cdb[0] == 0x03;
    if (!result.good) {
        live_.lastSense = result.sense;
        live_.hasSense = true;
    } else if (!isRequestSense) {
        live_.hasSense = false;
    }
    return result;
}
