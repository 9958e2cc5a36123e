#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Scanner/adjust/CAdjustSnapshot.h"
#include "Scanner/adjust/CAnaproAdjustment.h"
#include "Scanner/adjust/CLEDAdjustment.h"
#include "Scanner/adjust/CLightAdjustment.h"
#include "Scanner/adjust/CQuickAdjustment.h"
#include "ScannerFixture.h"
#include "SimUnitPopulation.h"
#include "base/CMemoryProfileStore.h"
#include "device/CCmdError.h"

namespace scanner_test {
namespace {

TEST(QuickRegisterTest, OffsetAndGainFormulas) {
    struct Case {
        int level, gain, offset, target, expected;
    };
    const Case offsets[] = {
        {10, 0, 37, 10, 37},      // at the target: unchanged
        {60, 0, 20, 10, 30},      // 20 + 50 x 351 x 156 / 262400
        {4000, 0, 250, 10, 255},  // limited above
        {0, 0, 2, 200, 0},        // and below
        // Worked by hand from offset + (level - target) x (351 - gain) x 156 /
        // (1200 x gain + 262400), truncating. The quotients lie just beside an integer, so a
        // constant one off (350 or 352, 155 or 157, 1199 or 1201, 262399 or 262401) lands
        // on the other side of it in one of the two rows.
        {3913, 200, 0, 10, 182},  // 3903 x 151 x 156 / 502400 = 91939068 / 502400 = 182.9997
        {1680, 100, 0, 10, 171},  // 1670 x 251 x 156 / 382400 = 65390520 / 382400 = 171.0003
        // Below the target the step is negative and truncates towards zero:
        // 100 - 10 x 351 x 156 / 262400 = 100 - 2.09 -> 98 (rounding down would give 97).
        {0, 0, 100, 10, 98},
    };
    for (const Case& c : offsets) {
        EXPECT_EQ(CQuickAdjustment::OffsetRegister(c.level, c.gain, c.offset, c.target), c.expected)
            << c.level << " " << c.gain << " " << c.offset;
    }
    for (int gain : {0, 40, 120, 200}) {
        EXPECT_NEAR(CQuickAdjustment::GainRegister(3000, gain, 3000), gain, 1) << gain;
    }
    EXPECT_EQ(CQuickAdjustment::GainRegister(10, 200, 4000), 255);
    EXPECT_EQ(CQuickAdjustment::GainRegister(4095, 0, 100), 0);
}

TEST(AnaproFormulaTest, OffsetForALevelAboveTheBand) {
    EXPECT_EQ(CAnaproAdjustment::OffsetFor(250, 100, 10), 41);
    EXPECT_EQ(CAnaproAdjustment::OffsetFor(0, 100, 10), -1);  // the caller fails on it
}

TEST(LedLoopTest, NextValueOfAnOpenSide) {
    struct Case {
        int led, response, target, step;
        int expectedLed, expectedStep;
        bool expectedOpen;
    };
    const Case cases[] = {
        {1000, 1020, 1000, 64, 1000, 64, false},  // 2 % above with range 3: done as it is
        {1000, 1050, 1000, 64, 936, 32, true},    // 5 % above: one step down, step halves
        {1000, 900, 1000, 64, 1110, 64, true},    // 11 % below: proportional step up
        {1000, 950, 1000, 8, 1050, 4, true},      // 5 % below: proportional, halving
        {1000, 0, 1000, 64, 8191, 64, true},      // dark response: as far off as it gets
        {8191, 10, 1000, 64, 8191, 64, false},    // at the top of the range
        {1, 10, 1000, 64, 1, 64, false},          // at the bottom
        {1000, 1045, 1000, 2, 998, 1, false},     // step reaches 1: closed
    };
    for (const Case& c : cases) {
        int step = c.step;
        bool open = true;
        int direction = 0;
        EXPECT_EQ(CLightAdjustment::NextLed(c.led, c.response, c.target, 3, step, open, direction),
                  c.expectedLed)
            << c.led << " " << c.response;
        EXPECT_EQ(step, c.expectedStep) << c.led << " " << c.response;
        EXPECT_EQ(open, c.expectedOpen) << c.led << " " << c.response;
    }
}

TEST(LedLoopTest, ASwingAcrossTheTargetHalvesTheStep) {
    // A low target (gray red aims at a third of green's) with the first step of 64: each
    // step moves the response by more than twice the error that would halve the step, so
    // the loop would swing between the same two drives until its read limit. Turning round
    // halves the step, and the loop settles in a few reads.
    const auto response = [](int led) { return led * 160 / 360; };  // 160 at drive 360
    int led = 400;
    int step = 64;
    bool open = true;
    int direction = 0;
    int reads = 1;
    while (open && reads < 32) {
        led = CLightAdjustment::NextLed(led, response(led), 160, 3, step, open, direction);
        ++reads;
    }
    EXPECT_FALSE(open);
    EXPECT_LT(reads, 12);
    EXPECT_NEAR(response(led), 160, 160 * 0.06);
}

TEST(LedLoopTest, ColourOptionsZeroTheOtherColours) {
    tagSETTING setting{};
    for (auto& set : setting.workingLeds) {
        set.Red = set.Green = set.Blue = 500;
    }
    setting.filterA[0] = 2;  // green only on the front
    setting.filterB[1] = 3;  // blue dropped on the back
    CLightAdjustment::ApplyColourOptions(setting);
    EXPECT_EQ(setting.workingLeds[0].Red, 0);
    EXPECT_EQ(setting.workingLeds[0].Green, 500);
    EXPECT_EQ(setting.workingLeds[0].Blue, 0);
    EXPECT_EQ(setting.workingLeds[1].Red, 500);
    EXPECT_EQ(setting.workingLeds[1].Blue, 0);
}

TEST(LedAdjustmentTableTest, ItemsAndTargetsPerChannel) {
    CLEDAdjustment leds;
    leds.SetFrontTarget(CLEDAdjustment::kOppositeGreen, 480);
    leds.SetBackTarget(CLEDAdjustment::kOppositeGreen, 470);
    EXPECT_EQ(leds.FrontItem(CLEDAdjustment::kRed), 23);
    EXPECT_EQ(leds.BackItem(CLEDAdjustment::kOppositeBlue), 34);
    EXPECT_EQ(leds.FrontTarget(CLEDAdjustment::kOppositeGreen), 480);
    EXPECT_EQ(leds.BackTarget(CLEDAdjustment::kOppositeGreen), 470);
    EXPECT_EQ(leds.FrontItem(6), 0);
    EXPECT_EQ(leds.BackTarget(7), 0);
}

TEST(AdjustSnapshotTest, KeepsFortySixBytesAndRestoresLedsAlone) {
    tagSETTING setting{};
    setting.workingLeds[0].Red = 0x1234;
    setting.workingLeds[1].YG = 7;
    setting.gains[0][0] = 9;
    setting.offsets[0][8] = 3;
    const CAdjustSnapshot snapshot(setting);
    const auto bytes = snapshot.Bytes();
    ASSERT_EQ(bytes.size(), 46u);
    EXPECT_EQ(bytes[0], 0x34);
    EXPECT_EQ(bytes[1], 0x12);
    EXPECT_EQ(bytes[26], 7);
    EXPECT_EQ(bytes[28], 9);
    EXPECT_EQ(bytes[45], 3);

    setting.workingLeds[0].Red = 1;
    setting.gains[0][0] = 1;
    snapshot.Restore(setting, true);
    EXPECT_EQ(setting.workingLeds[0].Red, 0x1234);
    EXPECT_EQ(setting.gains[0][0], 1);
    snapshot.Restore(setting);
    EXPECT_EQ(setting.gains[0][0], 9);
}

class LightAnaproOnSimulator : public ScannerOnSimulator {
protected:
    void StartUnit(unsigned seed) { StartWith(UnitConfig(seed)); }
    // A whole unit drawn by the simulator, its front end's gain curve included.
    void StartDrawnUnit(unsigned seed) { StartWith({{"unitSeed", seed}}); }
    void StartWith(const nlohmann::json& config) {
        log_.clear();
        StartFresh(config.dump());
        Scanner().SetLogWriter([this](const std::string& line) { log_ += line; });
    }
    // Front and back levels of a lit reference read in window 253 at the current values.
    std::pair<std::uint32_t, std::uint32_t> WhiteLevels() {
        CScannerCorvid& s = Scanner();
        s.acquisitionMode = 253;
        s.length = 8;
        CSumBuf line;
        s.Acquisition().ReadReferenceLines(line, true, 0);
        CSumBuf front;
        CSumBuf back;
        line.SplitHalves(front, back);
        return {front.Maximum(), back.Maximum()};
    }
    // What the full LED adjustment logged for each channel's loop, in the order it ran them.
    struct ChannelLoop {
        int channel, front, back, reads;
    };
    std::vector<ChannelLoop> ChannelLoops() const {
        std::vector<ChannelLoop> loops;
        for (auto at = log_.find("LED Channel "); at != std::string::npos;
             at = log_.find("LED Channel ", at + 1)) {
            ChannelLoop loop{};
            if (std::sscanf(log_.c_str() + at, "LED Channel %d : Front %d, Back %d (%d reads)",
                            &loop.channel, &loop.front, &loop.back, &loop.reads) == 4) {
                loops.push_back(loop);
            }
        }
        return loops;
    }
    std::string log_;
};

TEST_F(LightAnaproOnSimulator, LedLoopReachesItsTargetsOnEveryUnit) {
    constexpr int kRange = 3;  // SensorTargetRange
    // A loop that reads its LED wrongly runs to the top drive, 8191; a settled one lies well
    // below it on every unit.
    constexpr int kWellBelowTop = 7000;
    for (unsigned seed = 1; seed <= kPopulation; ++seed) {
        SCOPED_TRACE("unit " + std::to_string(seed));
        StartUnit(seed);
        CScannerCorvid& s = Scanner();
        s.SetResolution(300);
        s.imageComposition = 2;
        s.samplesPerPixel = 1;
        s.AdjustLeds();
        const CLightLevels& levels = s.AdjustLevels();
        EXPECT_GT(levels.saturationFront, levels.darkFront);
        EXPECT_NE(log_.find("LED Adjustment...\n"), std::string::npos);
        EXPECT_NE(log_.find("SaturateLevel : Front = "), std::string::npos);

        const auto loops = ChannelLoops();
        ASSERT_EQ(loops.size(), 6u);
        for (const ChannelLoop& loop : loops) {
            SCOPED_TRACE("channel " + std::to_string(loop.channel));
            EXPECT_GE(loop.reads, 2);
            EXPECT_LE(loop.reads, 32);
            if (loop.channel == CLEDAdjustment::kRed || loop.channel == CLEDAdjustment::kGreen) {
                EXPECT_LT(loop.reads, 32);
            } else if (loop.channel == CLEDAdjustment::kBlue ||
                       loop.channel == CLEDAdjustment::kOppositeBlue) {
                // Gray aims blue at a level of 1, below the dark spread and noise that the
                // response (a lit maximum over a dark minimum) always carries: the drive
                // stays at its first, small proportional value until the read limit.
                EXPECT_LT(loop.front, 200);
                EXPECT_LT(loop.back, 200);
            } else {
                // The opposite lamp shines through the plate: its loops settle like the
                // direct ones, at a drive well inside the range.
                EXPECT_LT(loop.reads, 32);
                EXPECT_LT(loop.front, kWellBelowTop);
                EXPECT_LT(loop.back, kWellBelowTop);
            }
        }

        // Red and green, direct and opposite, each lit alone with its adjusted drive, reach
        // their targets (80 % of half the saturation over 3, red a third of that) within the
        // loop's accepted error: it stops within the range, or with its step at 1 once the
        // error is below the range plus 3; a per cent more covers the read noise.
        const auto green = [](std::uint32_t saturation) {
            return 80.0 * saturation / 100.0 * 0.5 / 3.0;
        };
        struct Lit {
            std::uint16_t tagLEDSET::*led;
            double share;  // of the green target
            bool backToo;
        };
        const Lit lits[] = {{&tagLEDSET::Red, 1.0 / 3, false},
                            {&tagLEDSET::Green, 1.0, false},
                            {&tagLEDSET::OppositeRed, 1.0 / 3, true},
                            {&tagLEDSET::OppositeGreen, 1.0, true}};
        for (const Lit& lit : lits) {
            s.workingLeds[0] = tagLEDSET{};
            s.workingLeds[1] = tagLEDSET{};
            s.workingLeds[0].*lit.led = s.adjustedLeds[0].*lit.led;
            s.workingLeds[1].*lit.led = s.adjustedLeds[1].*lit.led;
            const auto [front, back] = WhiteLevels();
            const double frontTarget = static_cast<int>(green(levels.saturationFront) * lit.share);
            EXPECT_NEAR(static_cast<double>(front) - levels.darkFront, frontTarget,
                        frontTarget * (kRange + 3 + 1) / 100.0);
            if (lit.backToo) {
                const double backTarget =
                    static_cast<int>(green(levels.saturationBack) * lit.share);
                EXPECT_NEAR(static_cast<double>(back) - levels.darkBack, backTarget,
                            backTarget * (kRange + 3 + 1) / 100.0);
            } else {
                EXPECT_GT(back, levels.darkBack);
            }
        }
    }
}

// The opposite LEDs of a side light its sensor from the unit across the paper path: through
// the bare plate, far less through a sheet lying over it (the default sheet lets a fifth
// through), and not at all in the dark window; the other side's sensor does not see them.
TEST_F(LightAnaproOnSimulator, OppositeLedsShineThroughThePlateAndLessThroughASheet) {
    StartUnit(1);
    CScannerCorvid& s = Scanner();
    s.SetResolution(300);
    s.imageComposition = 2;
    s.samplesPerPixel = 1;
    s.duplex = 1;
    for (std::uint8_t* group : {s.gains[0], s.offsets[0]}) {
        std::fill_n(group, 9, std::uint8_t{0});
    }
    s.workingLeds[0] = tagLEDSET{};
    s.workingLeds[1] = tagLEDSET{};
    s.acquisitionMode = 255;
    CSumBuf darkLine;
    s.Acquisition().ReadReferenceLines(darkLine, true, 0);
    CSumBuf darkFront, darkBack;
    darkLine.SplitHalves(darkFront, darkBack);
    const double dark[2] = {static_cast<double>(darkFront.Maximum()),
                            static_cast<double>(darkBack.Maximum())};

    s.workingLeds[0].OppositeGreen = 3000;
    const auto [plateFront, plateBack] = WhiteLevels();
    EXPECT_GT(plateFront - dark[0], 300.0);
    EXPECT_LT(plateBack - dark[1], 10.0);

    sim_->SetPaperOnTray(true);
    ASSERT_TRUE(s.TryObjectPosition(5));
    const auto [sheetFront, sheetBack] = WhiteLevels();
    const double share = (sheetFront - dark[0]) / (plateFront - dark[0]);
    EXPECT_GT(share, 0.12);
    EXPECT_LT(share, 0.3);
}

TEST_F(LightAnaproOnSimulator, AnaproLandsOffsetsAndGainsOnTheirTargets) {
    for (unsigned seed = 1; seed <= kPopulation; ++seed) {
        SCOPED_TRACE("unit " + std::to_string(seed));
        StartUnit(seed);
        CScannerCorvid& s = Scanner();
        s.SetResolution(300);
        s.imageComposition = 2;
        s.samplesPerPixel = 1;
        s.AdjustLeds();
        s.AdjustAnapro();
        // White reads near the gain loop's target of 3685 with the adjusted values.
        s.workingLeds[0] = s.adjustedLeds[0];
        s.workingLeds[1] = s.adjustedLeds[1];
        std::copy_n(s.offsets[1], 9, s.offsets[0]);
        std::copy_n(s.gains[1], 9, s.gains[0]);
        // White reads near the gain loop's target of 3685 with the adjusted values, unclipped,
        // and the dark level is no longer above the offset adjustment's accepted band. The
        // loop stops once a gain lands in its range, on its second pass, so its last step is
        // one step of the tool's model of the front end; the unit's curve rises faster than
        // that model at the gains white needs, and the closing offset step, computed with the
        // same model, takes the white further down: it lands up to 15 % short, never above
        // the target by more than the noise and a register step.
        const auto [front, back] = WhiteLevels();
        for (const std::uint32_t white : {front, back}) {
            EXPECT_GE(white, 3685.0 * 0.85);
            EXPECT_LE(white, 3685.0 * 1.05);
        }
        s.acquisitionMode = 255;
        CSumBuf dark;
        s.Acquisition().ReadReferenceLines(dark, true, 0);
        CSumBuf darkFront, darkBack;
        dark.SplitHalves(darkFront, darkBack);
        for (const CSumBuf* side : {&darkFront, &darkBack}) {
            EXPECT_LE(side->Minimum(), 200u);
        }
        EXPECT_NE(log_.find("Gain Adjustment Front("), std::string::npos);
    }
}

TEST_F(LightAnaproOnSimulator, QuickAdjustmentReachesTheGainTargetInGrayAndColour) {
    for (unsigned seed = 1; seed <= kPopulation; ++seed) {
        SCOPED_TRACE("unit " + std::to_string(seed));
        StartDrawnUnit(seed);
        CScannerCorvid& s = Scanner();
        for (int samples : {1, 3}) {
            s.SetResolution(300);
            s.samplesPerPixel = static_cast<std::uint16_t>(samples);
            s.duplex = 1;
            EXPECT_EQ(s.AdjustLampAnapro(false), 1);
            EXPECT_EQ(s.duplex, 1);
            const CLightAdjustment::Levels levels =
                CLightAdjustment(s).Measure(CLightAdjustment::kCurrent);
            // One step with the tool's model of the front end: a drawn unit's curve lies a
            // few per cent below that model, more at the higher gains a dim colour plate
            // needs, so the step falls short by up to a tenth.
            EXPECT_GE(levels.front, 3000.0 * 0.90) << samples;
            EXPECT_LE(levels.front, 3000.0 * 1.03) << samples;
        }
        EXPECT_NE(log_.find("AdjustLampAnapro       (Mode : Color   300DPI)\n"), std::string::npos);
        EXPECT_NE(log_.find("\tGainAdjustment result------------------->\n"), std::string::npos);
    }
}

// The quick offset step sets one register for the whole front: the register the next offset
// step starts from and the three front registers the scanner receives. After the finishing
// variant the page the scanner was sent carries one offset for all three front registers,
// the same the tool keeps and the step reported.
TEST_F(LightAnaproOnSimulator, QuickOffsetStepGivesTheScannerOneOffsetForTheWholeFront) {
    for (unsigned seed = 1; seed <= kPopulation; ++seed) {
        SCOPED_TRACE("unit " + std::to_string(seed));
        StartDrawnUnit(seed);
        CScannerCorvid& s = Scanner();
        for (int samples : {1, 3}) {
            SCOPED_TRACE(samples);
            s.SetResolution(300);
            s.samplesPerPixel = static_cast<std::uint16_t>(samples);
            sim_->ClearCommandLog();
            ASSERT_EQ(s.AdjustLampAnapro(true), 1);
            std::optional<std::vector<Byte>> page;
            for (const SimLogEntry& entry : sim_->CommandLog()) {
                if (entry.cdb.at(0) == 0xE1 && entry.dataOut.size() == 40) {
                    page = entry.dataOut;
                }
            }
            ASSERT_TRUE(page) << "the finishing variant sends the adjustment data";
            const int offset = s.offsets[0][0];
            EXPECT_GT(offset, 0) << "a register left at 0 would look written";
            // Bytes 4..6 of the page: the front's three offset registers.
            EXPECT_EQ((*page)[4], offset);
            EXPECT_EQ((*page)[5], offset);
            EXPECT_EQ((*page)[6], offset);
            for (int i : {3, 4, 5}) {
                EXPECT_EQ(s.offsets[0][i], offset) << i;
            }
            // The value the last offset step reported, "\tOffset Front : d" (the result
            // lines after it have two tabs).
            std::size_t at = log_.rfind("\tOffset Front : ");
            while (at != std::string::npos && at > 0 && log_[at - 1] == '\t') {
                at = log_.rfind("\tOffset Front : ", at - 1);
            }
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(std::atoi(log_.c_str() + at + 16), offset);
        }
    }
}

TEST_F(LightAnaproOnSimulator, MeasurementsReadStripsThatEndWithTheScanModeOptionsOff) {
    // The light and analog measurements read the same 8-line strip as every other level
    // measurement: the option members are 0 afterwards (a later scan must not inherit a
    // caller's scan-mode flag), and the colour options are back as they were.
    struct Case {
        const char* name;
        std::function<void(CScannerCorvid&)> run;
    };
    const Case cases[] = {
        {"light levels",
         [](CScannerCorvid& s) { CLightAdjustment(s).Measure(CLightAdjustment::kCurrent); }},
        {"quick offset step", [](CScannerCorvid& s) { CQuickAdjustment(s).OffsetStep(); }},
        {"quick adjustment", [](CScannerCorvid& s) { s.AdjustLampAnapro(false); }},
    };
    StartUnit(1);
    CScannerCorvid& s = Scanner();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseDuplexAt300(s);
        s.scanModeFlag = 1;
        s.additionalModeFlag = 1;
        s.filterByte = 5;
        s.filterC[0] = 1;
        s.filterC[1] = 2;
        c.run(s);
        EXPECT_EQ(s.scanModeFlag, 0);
        EXPECT_EQ(s.additionalModeFlag, 0);
        EXPECT_EQ(s.filterByte, 5);
        EXPECT_EQ(s.filterC[0], 1);
        EXPECT_EQ(s.filterC[1], 2);
    }
}

TEST_F(LightAnaproOnSimulator, GainLoopThatNeverSettlesFails) {
    StartUnit(3);
    CScannerCorvid& s = Scanner();
    s.SetResolution(300);
    s.imageComposition = 2;
    s.samplesPerPixel = 1;
    s.AdjustLeds();
    CAnaproAdjustment(s).OffsetAdjustment();
    CAnaproAdjustment(s).GainAdjustment();
    const int settled = s.gains[1][0];
    // A minimum above the gain the unit needs: the loop keeps computing gains below it.
    CMemoryProfileStore profile;
    profile.SetInt("Scanner", "GrayGainMin", settled + 8);
    s.Acquisition().SetProfileStore(&profile);
    try {
        CAnaproAdjustment(s).GainAdjustment();
        FAIL() << "no error";
    } catch (const CCmdError& error) {
        EXPECT_EQ(error.Text(), "Adjustment failed.");
    }
    s.Acquisition().SetProfileStore(nullptr);
}

}  // namespace
}  // namespace scanner_test
