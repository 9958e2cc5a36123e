// Simulated units drawn from seeds are different physical scanners: a one-shot
// proportional step, computed with the tool's own models of the LEDs and the front end,
// does not land on its target on most of them. The adjustment loops have real work to do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CRawAcquisition.h"
#include "Scanner/adjust/CSumBuf.h"
#include "ScannerFixture.h"

namespace {

class SimulatedPopulation : public scanner_test::ScannerOnSimulator {
protected:
    void StartUnit(unsigned seed) {
        scanner_.reset();
        sim_.reset();
        Start(R"({"unitSeed": )" + std::to_string(seed) + "}");
        scanner_test::UseDuplexAt300(Scanner());
    }

    void Set(Byte gain, Byte offset, std::uint16_t led) {
        scanner_test::SetFixedLight(Scanner(), gain, offset, led);
    }

    // The front half of an 8-line strip in an acquisition mode.
    CSumBuf Front(std::int32_t mode) {
        Scanner().acquisitionMode = mode;
        CSumBuf strip, front, back;
        Scanner().Acquisition().ReadEightLineStrip(strip);
        strip.SplitHalves(front, back);
        return front;
    }

    // The brightest front column with the plate lit, the dark read taken off.
    int LitLevel() {
        CSumBuf lit = Front(254);
        lit.Subtract(Front(255));
        return static_cast<int>(lit.Maximum());
    }
};

struct Outcome {
    bool ledMissed = false;
    bool offsetMissed = false;
    bool gainMissed = false;
};

}  // namespace

TEST_F(SimulatedPopulation, OneProportionalStepMissesItsTargetOnMostUnits) {
    constexpr int kUnits = 20;
    int ledMisses = 0, offsetMisses = 0, gainMisses = 0;
    for (unsigned seed = 1; seed <= kUnits; ++seed) {
        SCOPED_TRACE("unit " + std::to_string(seed));
        StartUnit(seed);
        if (HasFatalFailure()) return;

        // Offset: from the dark level at gain 0, offset 0, one step towards a level of 10
        // with the tool's model of one offset step.
        Set(0, 0, 0);
        const int dark = static_cast<int>(Front(255).Minimum());
        const int offset = std::clamp((dark - 10) * 351 * 156 / 262400, 0, 255);
        Set(0, static_cast<Byte>(offset), 0);
        const int darkAfter = static_cast<int>(Front(255).Minimum());
        offsetMisses += std::abs(darkAfter - 10) > 3 ? 1 : 0;

        // Light: from a read at drive 400, scale the drive to half the saturation level.
        Set(0, static_cast<Byte>(offset), 8191);
        const int saturation = LitLevel();
        Set(0, static_cast<Byte>(offset), 400);
        const int level = LitLevel();
        ASSERT_GT(level, 0);
        const int target = saturation * 50 / 100;
        const int drive = std::min(8191, target * 400 / level);
        Set(0, static_cast<Byte>(offset), static_cast<std::uint16_t>(drive));
        const int lit = LitLevel();
        ledMisses += std::abs(lit - target) * 100 > 3 * target ? 1 : 0;

        // Gain: from that level at gain 0, one step to 3000 with the tool's gain model.
        const long a = 3000L * 656;
        const long f = static_cast<long>(lit) * 351;
        const int gain = static_cast<int>(std::clamp((351 * a - 656 * f) / (a + 3 * f), 0L, 255L));
        Set(static_cast<Byte>(gain), static_cast<Byte>(offset), static_cast<std::uint16_t>(drive));
        const int gained = LitLevel();
        gainMisses += std::abs(gained - 3000) * 100 > 2 * 3000 ? 1 : 0;
    }
    EXPECT_GT(offsetMisses, kUnits / 2);
    EXPECT_GT(ledMisses, kUnits / 2);
    EXPECT_GT(gainMisses, kUnits / 2);
}

TEST_F(SimulatedPopulation, ASeedAlwaysDrawsTheSameUnitAndSeedsDiffer) {
    StartUnit(7);
    Set(40, 5, 600);
    const int first = LitLevel();
    StartUnit(7);
    Set(40, 5, 600);
    EXPECT_NEAR(LitLevel(), first, 4);
    StartUnit(8);
    Set(40, 5, 600);
    EXPECT_GT(std::abs(LitLevel() - first), 20);
}
