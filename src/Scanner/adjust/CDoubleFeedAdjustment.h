#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "Scanner/CMainMotor.h"
#include "Scanner/CPickMotor.h"
#include "Scanner/adjust/CAdjustProcedure.h"
#include "base/Translate.h"

// The double-feed sensor's light drive and detection target, found with reference sheets,
// and the feed sensor's reference from ten readings of the empty tray. The paper waits
// drive the motors themselves and watch the sensor state; every way they end without a
// sheet is told to the user and answered with 0.
class CDoubleFeedAdjustment : public CAdjustProcedure {
public:
    using CAdjustProcedure::CAdjustProcedure;

    static constexpr int kLightSteps = 256;
    static constexpr int kTargetAttempts = 4;

    struct Result {
        bool completed = false;  // the coefficient met its target
        int lightValue = -1;     // the light value that met the light target, -1 if none
        int target = -1;         // the detection target written last
        int coefficient = -1;    // the last coefficient read
        int attempts = 0;        // target attempts, one sheet each
        int sheets = 0;          // sheets fed: the light value's sheet and one per attempt
    };

    // Runs the adjustment; ends that the user is told about (no paper, cover, faults, "NG")
    // return a result that is not completed.
    Result Run();
    // 1 when the sheet reached the entry sensor, else 0 (a message was shown).
    int SheetWait(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // 1 when the sheet has left the paper path, else 0.
    int PassWait(std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
    // The feed sensor reference: answers the average written, or -1 after the message box.
    int FeedSensorAdjustment();

    // The next light value for a reading off its target by d.
    static int NextLight(int light, int d);
    // The next detection target for a coefficient off its target by e, on attempt (from 0).
    static int NextTarget(int target, int e, int attempt);

    static constexpr const char* kFeedSensorError = Translatable(
        "Feed sensor adjust is error.\nMay be this scanner can not detect the paper on tray.\n"
        "Please check the feed sensor.");

private:
    void WriteValues(int target);
    void Motors(bool pickControlA, bool run);
    // An open cover or a time-out ends a paper wait: the motors stop and the user is told
    // why. True when the wait must end.
    bool WaitInterrupted(std::uint32_t state, bool timedOut);
    int StatusByte(int index);
    int Coefficient();

    // Made when a paper wait first drives them, so the procedures that move no paper send no
    // motor command at all. Going away they stop what is left running: the main motor when
    // it runs (it goes first, as in every stop here), the pickup motor always.
    std::optional<CPickMotor> pickMotor_;
    std::optional<CMainMotor> mainMotor_;
};
