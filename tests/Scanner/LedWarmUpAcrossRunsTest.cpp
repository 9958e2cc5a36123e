// The simulated scanner's LEDs stay as warm as they are from one run of the tool to the
// next (each run its own simulator on the one state folder), and cool when left dark.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CRawAcquisition.h"
#include "Scanner/adjust/CSumBuf.h"
#include "ScannerFixture.h"

namespace scanner_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

class LedWarmUpAcrossRuns : public ScannerOnSimulator {
protected:
    // A new simulator and scanner object on the same state folder, as the next process
    // would make them; the clock goes on.
    void NextRun() {
        scanner_.reset();
        sim_.reset();
        nlohmann::json config;
        // A lamp that lacks a fifth of its light cold makes the warm-up plain in one read.
        for (const char* side : {"front", "back"}) {
            config["imaging"][side] = {{"warmUpLoss", 0.2},
                                       {"warmUpSeconds", 40},
                                       {"coolDownSeconds", 180},
                                       {"readNoise", 0}};
        }
        config["ledIdleOffMs"] = 300000;
        Start(config.dump());
        scanner_test::UseDuplexAt300(Scanner());
        scanner_test::SetFixedLight(Scanner(), 60, 10, 700);
    }

    // The mean light of the lit plate over the dark, front side.
    double Light() {
        CSumBuf dark, lit;
        Scanner().acquisitionMode = 255;
        Scanner().Acquisition().ReadEightLineStrip(dark);
        Scanner().acquisitionMode = 254;
        Scanner().Acquisition().ReadEightLineStrip(lit);
        double sum = 0;
        const std::size_t columns = lit.Columns() / 2;
        for (std::size_t k = 0; k < columns; ++k) {
            sum += static_cast<double>(lit[k]) - static_cast<double>(dark[k]);
        }
        return sum / static_cast<double>(columns);
    }
};

TEST_F(LedWarmUpAcrossRuns, TheNextRunFindsAWarmLampAndOneLeftDarkIsColdAgain) {
    NextRun();
    const double cold = Light();
    // In use for three minutes: warm (4.5 time constants).
    for (int i = 0; i < 6; ++i) {
        clock_->Advance(seconds(30));
        Scanner().TestUnitReadyQuiet();
    }
    const double warm = Light();
    EXPECT_NEAR(cold / warm, 0.8, 0.01);

    // The next run, a minute later: the lamp is still lit and warm.
    clock_->Advance(minutes(1));
    NextRun();
    EXPECT_NEAR(Light() / warm, 1.0, 0.005);

    // Dark for two hours (the lamp goes off five minutes after the last use): cold again.
    clock_->Advance(minutes(125));
    NextRun();
    EXPECT_NEAR(Light() / cold, 1.0, 0.005);

    // A short pause in the dark: in between, and warming again while in use.
    clock_->Advance(minutes(3));
    NextRun();
    clock_->Advance(minutes(5) + minutes(2));
    NextRun();
    const double cooling = Light();
    EXPECT_GT(cooling, cold * 1.02);
    EXPECT_LT(cooling, warm * 0.98);
}

}  // namespace
}  // namespace scanner_test
