#include "qa/CSensorCheckProcedure.h"

#include <cstdio>

#include "Scanner/CScanner.h"
#include "base/Translate.h"
#include "commands/SensorState.h"
#include "device/CCmdError.h"

namespace {

std::string HexWord(std::uint32_t value) {
    char text[16];
    // Eight zero-padded upper-case hex digits: 0xE0000002 gives "E0000002", which fits the buffer
    // with its terminator.
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

}  // namespace

CSensorCheckProcedure::CSensorCheckProcedure(Context context, CScanner& scanner)
    : CCheckProcedure(std::move(context)), scanner_(scanner) {}

CSensorCheckProcedure::~CSensorCheckProcedure() {
    RequestStop();
    Wait();
}

void CSensorCheckProcedure::ClearShown() {
    // All three at 0 tell the page that no phase runs; every exit from Check comes here.
    shownState_ = 0;
    shownDetected_ = 0;
    phase_ = 0;
}

void CSensorCheckProcedure::AddPhaseItem(const char* item, std::uint32_t detected, bool passed) {
    // The value lists the watched inputs found in the state they had to reach.
    AddLineItem({std::string(kName) + "." + item, HexWord(detected & SensorState::kWatchedMask), "",
                 HexWord(SensorState::kWatchedMask), passed ? "OK" : "NG"});
}

CSensorCheckProcedure::PhaseEnd CSensorCheckProcedure::RunPhase(bool operated, std::int64_t limitMs,
                                                                std::uint32_t& detected) {
    const std::int64_t start = TickMs();
    detected = 0;
    for (;;) {
        if (StopRequested()) {
            return PhaseEnd::kStopped;
        }
        const std::uint32_t state = scanner_.ReadSensorState();
        const std::int64_t now = TickMs();
        shownState_ = state;
        const std::uint32_t found = debounce_.Apply(operated ? state : ~state, now);
        detected = operated ? (detected | found) : found;
        shownDetected_ = detected;
        Sink().SensorWatch(operated ? 2 : 1, detected & SensorState::kWatchedMask,
                           SensorState::kWatchedMask, now - start, limitMs);
        // The all-found test comes before the time test, so a phase completed on the poll that
        // reaches the limit still passes. Polls follow each other without a sleep.
        if ((detected & SensorState::kWatchedMask) == SensorState::kWatchedMask) {
            return PhaseEnd::kDone;
        }
        if (now - start >= limitMs) {
            return PhaseEnd::kTimedOut;
        }
    }
}

int CSensorCheckProcedure::Check() {
    ClearShown();
    Pause();
    Status().PostLines({"Sensor Check I", "Do not touch keys. Remove paper. Close cover."});
    const std::int64_t monitoringMs = SettingInt("MonitoringTime", 500);
    // A negative count is clamped to 0 before the unsigned cast, which would otherwise wrap to a
    // huge threshold.
    const auto chatterCount = static_cast<std::uint32_t>(std::max(SettingInt("ChataCount", 5), 0));
    // The setting is in seconds: the default 10 becomes 10000 ms per phase.
    const std::int64_t limitMs =
        static_cast<std::int64_t>(SettingInt("PspMotorLoopLimitTime", 10)) * 1000;
    debounce_.Setup(monitoringMs, chatterCount);

    struct Phase {
        bool operated;
        const char* title;
        const char* item;
    };
    const Phase phases[] = {{false, "Sensor Check I", kOffItem},
                            {true, "Sensor Check II", kOnItem}};
    try {
        for (const Phase& phase : phases) {
            if (phase.operated) {
                Status().PostLines({"Sensor Check II", "Checking keys and sensors."});
            }
            phase_ = phase.operated ? 2 : 1;
            std::uint32_t detected = 0;
            const PhaseEnd end = RunPhase(phase.operated, limitMs, detected);
            if (end == PhaseEnd::kStopped) {
                ClearShown();
                return -1;
            }
            if (end == PhaseEnd::kTimedOut) {
                // A time-out adds the phase item as NG with what was found so far and records no
                // OK value.
                AddPhaseItem(phase.item, detected, false);
                ClearShown();
                Sink().Notice(TranslateText(kTimeOutText));
                return -1;
            }
            Status().PostLines({phase.title, "Completed."});
            RecordItem(phase.item, "OK");
            AddPhaseItem(phase.item, detected, true);
            Pause();
        }
    } catch (const CCmdError& error) {
        ClearShown();
        Sink().Notice(error.Text());
        return -1;
    }
    ClearShown();
    return 0;
}
