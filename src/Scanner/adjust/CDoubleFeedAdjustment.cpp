/*
 * Runs the double-feed adjustment. Run reads and rewrites the double-feed values, feeds a
 * reference sheet to the entry sensor with SheetWait, and moves the light value one step at a time
 * until status byte 2 is within range of the receive level. It then lets the sheet pass with
 * PassWait and tries up to four detection targets; each is checked with a registration run on a
 * new sheet and the coefficient from the scanner information. The two paper waits share the motors
 * made on first use in Motors, and both end through WaitInterrupted on an open cover or a
 * time-out. FeedSensorAdjustment stands apart: it averages ten readings of status byte 2 and
 * writes the average as the feed sensor reference.
 */
#include "Scanner/adjust/CDoubleFeedAdjustment.h"

#include <cstdlib>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CRegistrationAdjustment.h"
#include "commands/CPageData.h"
#include "commands/Commands.h"
#include "commands/IssueCommand.h"
#include "device/CCmdError.h"

namespace {

// Bits of the sensor state word as the waits and Run test them: a sheet on the tray, the cover
// (either of two bits), and the sheet at the path's entry and at its exit.
constexpr std::uint32_t kSheetOnTray = 1u << 24;
constexpr std::uint32_t kCoverOpen = (1u << 26) | (1u << 2);
constexpr std::uint32_t kPathEntry = 1u << 8;
constexpr std::uint32_t kPathExit = 1u << 25;
constexpr std::uint16_t kPickSpeed = 200;
// Between two sensor readings the waits sleep about as long as one reading takes on the bus,
// so that their time-outs run on the scanner's wait clock (a simulated one moves only when
// slept on) without a busy loop.
constexpr std::chrono::milliseconds kSensorPollPause{1};

}  // namespace

// Moves the light value by one and keeps it within 0..255. A positive d raises it and a negative d
// lowers it. At a bound, or with d = 0, the value stays, so Run's search may write the same value
// again until its step limit.
int CDoubleFeedAdjustment::NextLight(int light, int d) {
    if (d > 0 && light < 255) {
        return light + 1;
    }
    if (d < 0 && light > 0) {
        return light - 1;
    }
    return light;
}

// Adds the low byte of e, doubled on attempt 0, and wraps the sum to 0..255. Example: target 100
// with e = 5 gives 110 on attempt 0 and 105 later; e = -1 has low byte 255, so a later attempt
// gives (100 + 255) & 0xFF = 99.
int CDoubleFeedAdjustment::NextTarget(int target, int e, int attempt) {
    const int k = attempt == 0 ? 2 : 1;
    return (target + k * (e & 0xFF)) & 0xFF;
}

void CDoubleFeedAdjustment::Motors(bool pickControlA, bool run) {
    // The actuators drop a start or stop that fails. A motor that did not start leaves the
    // sheet where it is, and the wait then ends with its time-out message; a failed stop must
    // not keep the other motor running.
    if (!mainMotor_) {
        // The first call makes both motors and sets the pick speed once; later calls reuse them.
        pickMotor_.emplace(s_);
        mainMotor_.emplace(s_);
        pickMotor_->SetSpeed(kPickSpeed);
    }
    if (!run) {
        mainMotor_->Stop();
        pickMotor_->Stop();
        return;
    }
    // PassWait takes this order (main motor first, pickup with control A); SheetWait takes the
    // other (control A cleared, pickup first).
    if (pickControlA) {
        mainMotor_->Start();
        pickMotor_->SetControlA();
        pickMotor_->Start();
    } else {
        pickMotor_->ClearControlA();
        pickMotor_->Start();
        mainMotor_->Start();
    }
}

bool CDoubleFeedAdjustment::WaitInterrupted(std::uint32_t state, bool timedOut) {
    // An open cover is tested before the time-out, so it is the message shown even when the
    // deadline has also passed.
    const char* reason = (state & kCoverOpen) != 0 ? Translatable("Cover Open.")
                         : timedOut ? Translatable("Not Paper or Jam Error or Too Short.")
                                    : nullptr;
    if (reason == nullptr) {
        return false;
    }
    Motors(false, false);
    Notice(reason);
    return true;
}

int CDoubleFeedAdjustment::SheetWait(std::chrono::milliseconds timeout) {
    // Without a sheet on the tray the wait fails before any motor moves.
    if ((s_.ReadSensorState() & kSheetOnTray) == 0) {
        Notice("Not Paper");
        return 0;
    }
    IWaitClock& clock = s_.WaitClock();
    const auto deadline = clock.Now() + timeout;
    bool timing = true;
    Motors(false, true);
    // Counts polls that see the entry sensor, and polls without it do not reset the count. After
    // 11 such polls the motors stop and the deadline no longer applies; the 20th poll answers 1.
    int counter = 20;
    for (;;) {
        const std::uint32_t state = s_.ReadSensorState();
        // Once timing is off, only an open cover can still end the wait.
        if (WaitInterrupted(state, timing && clock.Now() >= deadline)) {
            return 0;
        }
        if ((state & kPathEntry) != 0) {
            --counter;
            if (counter == 9) {
                timing = false;
                Motors(false, false);
            }
            if (counter == 0) {
                return 1;
            }
        }
        clock.SleepFor(kSensorPollPause);
    }
}

int CDoubleFeedAdjustment::PassWait(std::chrono::milliseconds timeout) {
    IWaitClock& clock = s_.WaitClock();
    const auto deadline = clock.Now() + timeout;
    Motors(true, true);
    // Counts polls where neither the entry nor the exit sensor sees paper, and a poll with paper
    // does not reset the count. Once 20 clear polls are counted, the next poll that finds neither
    // an open cover nor a passed deadline stops the motors and answers 1.
    int counter = 20;
    for (;;) {
        const std::uint32_t state = s_.ReadSensorState();
        if (WaitInterrupted(state, clock.Now() >= deadline)) {
            return 0;
        }
        if (counter == 0) {
            Motors(false, false);
            return 1;
        }
        if ((state & (kPathEntry | kPathExit)) == 0) {
            --counter;
        }
        clock.SleepFor(kSensorPollPause);
    }
}

// A 64-byte page carries three 16-bit values: the profile's receive light times its paper entry at
// offset 2, the thickness at 4 and the target at 6.
void CDoubleFeedAdjustment::WriteValues(int target) {
    const CScannerProfileSettings& p = s_.ProfileSettings();
    CPageData page(64);
    page.Set16(2, static_cast<std::uint16_t>(p.Int("DFD Default Receive Light") *
                                             p.Int("DFD Default Paper")));
    page.Set16(4, static_cast<std::uint16_t>(p.Int("DFD Default Thickness")));
    page.Set16(6, static_cast<std::uint16_t>(target));
    commands::IssueOut(s_, commands::WriteDoubleFeedValues(), page);
}

int CDoubleFeedAdjustment::StatusByte(int index) {
    // Each call reads a fresh 16-byte status block. Run and FeedSensorAdjustment take byte 2 as
    // the sensor reading, and Run takes byte 3 as the starting target.
    CMsgBuffer status(16);
    commands::IssueIn(s_, commands::ReadStatus(), status);
    return status[static_cast<std::size_t>(index)];
}

int CDoubleFeedAdjustment::Coefficient() {
    const CPageData info(s_.ReadScannerInformation().Bytes());
    // Older firmware keeps the coefficient earlier in the block.
    const std::size_t at = s_.FirmwareRevision() < "0.13" ? 3 : 7;
    // A block too short to hold the 16-bit value at the chosen offset answers 0.
    return info.Size() >= at + 2 ? info.Get16(at) : 0;
}

CDoubleFeedAdjustment::Result CDoubleFeedAdjustment::Run() {
    const CScannerProfileSettings& p = s_.ProfileSettings();
    const int receive = p.Int("DFD Default Receive Light");
    const int range = p.Int("DFD Default Target Light Range");
    Result result;

    CMsgBuffer page(64);
    commands::IssueIn(s_, commands::ReadDoubleFeedValues(), page);
    WriteValues(p.Int("DFD Default Target"));
    if (SheetWait() == 0) {
        return result;
    }

    // The search starts at 0. Since NextLight moves by one, its 256 steps can reach 255 going one
    // way only.
    int light = 0;
    bool found = false;
    for (int step = 0; step < kLightSteps; ++step) {
        // The cover is checked before each light write, because no paper wait runs during this
        // loop.
        if ((s_.ReadSensorState() & kCoverOpen) != 0) {
            Notice("Cover Open.");
            return result;
        }
        CMsgBuffer value(1);
        value[0] = static_cast<Byte>(light);
        commands::IssueOut(s_, commands::WriteDfdLightValue(), value);
        // d is the status reading minus the receive level; a reading within plus or minus range
        // keeps the current light value.
        const int d = StatusByte(2) - receive;
        if (std::abs(d) <= range) {
            found = true;
            break;
        }
        light = NextLight(light, d);
    }
    if (!found) {
        Notice("DFD Adjustment Fault.");
        return result;
    }
    result.lightValue = light;
    ProgressOnly(adjust::Format("DFD light value %d", light));

    if (PassWait() == 0) {
        return result;
    }
    // The sheet fed for the light search counts as the first; each target attempt below feeds one
    // more through the registration run.
    result.sheets = 1;
    // The target search starts from status byte 3 as read after the sheet has passed.
    int target = StatusByte(3);
    for (int attempt = 0; attempt < kTargetAttempts; ++attempt) {
        WriteValues(target);
        result.target = target;
        result.attempts = attempt + 1;
        CRegistrationAdjustment(s_).Run(false, 1);
        ++result.sheets;
        result.coefficient = Coefficient();
        // The coefficient is held to the same receive level and range that the light search used.
        const int e = result.coefficient - receive;
        ProgressOnly(adjust::Format("DFD target %d: coefficient %d (aim %d +- %d)", target,
                                    result.coefficient, receive, range));
        if (std::abs(e) <= range) {
            result.completed = true;
            return result;
        }
        target = NextTarget(target, e, attempt);
    }
    // After four misses the result keeps the last target and coefficient, with attempts at 4.
    Notice(adjust::Format("NG   %d", result.coefficient));
    return result;
}

int CDoubleFeedAdjustment::FeedSensorAdjustment() {
    try {
        Log("Reference AD Data ----->\n");
        int sum = 0;
        for (int i = 1; i <= 10; ++i) {
            const int value = StatusByte(2);
            Log("\t\t\t\t%d\t\t%d\n", i, value);
            sum += value;
        }
        // Integer average: ten readings summing to 1234 give 123. A command error from any read or
        // from the write shows kFeedSensorError and answers -1.
        const int average = sum / 10;
        Log(" Set Initial Data----->\t%d\n", average);
        ProgressOnly(adjust::Format("Feed sensor reference %d", average));
        CPageData data(2);
        data.Set16(0, static_cast<std::uint16_t>(average));
        commands::IssueOut(s_, commands::WriteFeedSensorReference(), data);
        return average;
    } catch (const CCmdError&) {
        Notice(kFeedSensorError);
        return -1;
    }
}
