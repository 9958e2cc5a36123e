#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Scanner/adjust/CDoubleFeedAdjustment.h"
#include "ScannerFixture.h"
#include "scan/CMessageString.h"

// The double-feed paper waits on the scanner's wait clock, here the simulator's manual clock:
// the sheet moves, and the time-outs run out, in simulated time only.
namespace scanner_test {
namespace {

using std::chrono::milliseconds;

constexpr const char* kTooLate = "Not Paper or Jam Error or Too Short.";

class PaperWaitsOnSimulatedTime : public ScannerOnSimulator {
protected:
    // A unit whose feed moves the sheet at speed; the operator puts paper on the tray at
    // paperAtMs.
    void StartFeed(double speedMmPerS, long long paperAtMs) {
        nlohmann::json config;
        config["paperPath"] = {{"speedMmPerS", speedMmPerS}};
        config["operator"] = {{{"at", paperAtMs}, {"action", "paperOnTray"}}};
        StartFresh(config.dump());
    }
    milliseconds Now() const { return clock_->Now(); }
};

TEST_F(PaperWaitsOnSimulatedTime, SheetAndPassWaitsTimeOutOnTheSimulatedClock) {
    struct Case {
        const char* name;
        double speedMmPerS;
        int sheetResult;
        int passResult;  // -1: not run
        milliseconds timedOutAfter;
    };
    // The entry sensor sits 12 mm into the path, the exit 95 mm, the sheet is 297 mm long:
    // at 2 mm/s the sheet needs 6 s to reach the entry (the sheet wait gives it 5 s); at
    // 10 mm/s it reaches the entry in 1.2 s but needs 38 s to leave (the pass wait gives 20 s).
    const Case cases[] = {
        {"too slow to reach the entry", 2.0, 0, -1, milliseconds(5000)},
        {"too slow to leave the path", 10.0, 1, 0, milliseconds(20000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock_->Set(milliseconds(0));
        StartFeed(c.speedMmPerS, 0);
        CDoubleFeedAdjustment adjustment(Scanner());
        ASSERT_EQ(adjustment.SheetWait(), c.sheetResult);
        milliseconds waitStarted = milliseconds(0);
        if (c.passResult >= 0) {
            waitStarted = Now();
            ASSERT_EQ(adjustment.PassWait(), c.passResult);
        }
        // The time-out ran out on the simulated clock, within a poll of its length.
        EXPECT_GE(Now() - waitStarted, c.timedOutAfter);
        EXPECT_LE(Now() - waitStarted, c.timedOutAfter + milliseconds(10));
        EXPECT_EQ(Notices(Scanner()), std::vector<std::string>{kTooLate});
        // The motors were stopped: the sheet stays where the time-out left it.
        const std::uint32_t state = sim_->SensorState();
        clock_->Advance(milliseconds(60000));
        EXPECT_EQ(sim_->SensorState(), state);
    }
}

TEST_F(PaperWaitsOnSimulatedTime, ASheetPutOnTheTrayInTimePassesBothWaits) {
    StartFeed(250.0, 0);
    CDoubleFeedAdjustment adjustment(Scanner());
    ASSERT_EQ(adjustment.SheetWait(), 1);
    // 12 mm to the entry sensor at 250 mm/s, then ten more readings before the motors stop.
    EXPECT_GE(Now(), milliseconds(48));
    EXPECT_LT(Now(), milliseconds(200));
    EXPECT_NE(sim_->SensorState() & (1u << 8), 0u) << "the sheet waits at the entry sensor";

    const milliseconds passStarted = Now();
    ASSERT_EQ(adjustment.PassWait(), 1);
    // The rest of the 297 mm sheet and the 95 mm to the exit: about 1.5 s.
    EXPECT_GE(Now() - passStarted, milliseconds(1400));
    EXPECT_LT(Now() - passStarted, milliseconds(2000));
    EXPECT_EQ(sim_->SensorState() & ((1u << 8) | (1u << 25)), 0u);
    EXPECT_TRUE(Notices(Scanner()).empty());
}

TEST_F(PaperWaitsOnSimulatedTime, PaperPutOnTheTrayLaterIsNotWaitedFor) {
    // The sheet wait looks for paper once, before it starts the motors.
    StartFeed(250.0, 1000);
    EXPECT_EQ(CDoubleFeedAdjustment(Scanner()).SheetWait(), 0);
    EXPECT_EQ(Notices(Scanner()), std::vector<std::string>{"Not Paper"});
    EXPECT_LT(Now(), milliseconds(1000));
}

}  // namespace
}  // namespace scanner_test
