// The paper path in time, the sheet held over the plate, the sensors and status bytes that
// follow the paper, the double-feed sensor, command latency and RAM kept while powered.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SimRig.h"
#include "sim/CSimConfig.h"
#include "sim/CSimEngine.h"
#include "sim/CSimWaitClock.h"
#include "support/TestPaths.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<Byte>;

const Bytes kPaperSensorState = {0xFF, 0, 0x52, 0, 0, 0, 0, 0, 4, 0};
const Bytes kPaperStatus = {0xFF, 0, 0x55, 0, 0, 0, 0, 0, 0x10, 0};
const Bytes kPaperEjected = {0x28, 0, 0xA1, 0, 0, 0, 0, 0, 1, 0};
const Bytes kCoefficient = {0x28, 0, 0x99, 0, 0, 0, 0, 0, 16, 0};
const Bytes kPaperServiceData = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 128, 0};

std::uint32_t PaperSensors(SimRig& rig) {
    const auto reply = rig.In(kPaperSensorState, 4);
    return (std::uint32_t{reply.data[0]} << 24) | (std::uint32_t{reply.data[1]} << 16) |
           (std::uint32_t{reply.data[2]} << 8) | reply.data[3];
}

void Motor(SimRig& rig, Byte sub, std::uint16_t speed) {
    ASSERT_TRUE(rig.Out({0xFF, 0, sub, 0, 0, 0, 0, 0, 3, 0},
                        {static_cast<Byte>(speed >> 8), static_cast<Byte>(speed), 0})
                    .result.good);
}

void ObjectPosition(SimRig& rig, Byte function) {
    ASSERT_TRUE(rig.None({0x31, function, 0, 0, 0, 0, 0, 0, 0, 0}).result.good);
}

std::uint32_t PaperTotalCount(SimRig& rig) {
    const auto page = rig.In(kPaperServiceData, 128).data;
    return (std::uint32_t{page[4]} << 24) | (std::uint32_t{page[5]} << 16) |
           (std::uint32_t{page[6]} << 8) | page[7];
}

int Coefficient(SimRig& rig) {
    const auto data = rig.In(kCoefficient, 16).data;
    return data[7] * 256 + data[8];
}

}  // namespace

TEST(SimPaperPath, ASheetMovesWithTheMainMotorInTimeAndIsCountedWhenItLeaves) {
    // 100 mm/s; a 297 mm sheet. Sensors at 12 (entry), 35 (registration), 95 (exit).
    SimRig rig(R"({"paperPath": {"speedMmPerS": 100}})");
    rig.Scanner().SetPaperOnTray(true);
    const std::uint32_t counted = PaperTotalCount(rig);
    Motor(rig, 0x50, 200);
    Motor(rig, 0x5E, 200);
    EXPECT_EQ(PaperSensors(rig) & (CSimEngine::kBitPathEntry | CSimEngine::kBitRegistration), 0u)
        << "the sheet has only just been picked";
    Motor(rig, 0x5E, 0);

    struct Step {
        std::chrono::milliseconds advance;
        std::uint32_t covered;  // of entry, registration and exit
    };
    const std::uint32_t entry = CSimEngine::kBitPathEntry;
    const std::uint32_t regi = CSimEngine::kBitRegistration;
    const std::uint32_t exit = CSimEngine::kBitPathExit;
    const Step steps[] = {
        {150ms, entry},                // 15 mm
        {300ms, entry | regi},         // 45 mm
        {600ms, entry | regi | exit},  // 105 mm
        {2200ms, regi | exit},         // 325 mm: the tail (28 mm) has passed the entry
        {200ms, exit},                 // 345 mm: ... and the registration sensor
    };
    for (const Step& step : steps) {
        rig.Clock().Advance(step.advance);
        EXPECT_EQ(PaperSensors(rig) & (entry | regi | exit), step.covered)
            << "after " << rig.Clock().Now().count() << " ms";
    }
    // The motor stops: the sheet waits where it is, however long.
    Motor(rig, 0x50, 0);
    rig.Clock().Advance(10s);
    EXPECT_EQ(PaperSensors(rig) & exit, exit);
    EXPECT_EQ(rig.In(kPaperEjected, 1).data[0], 0);
    EXPECT_EQ(PaperTotalCount(rig), counted);

    Motor(rig, 0x50, 200);
    rig.Clock().Advance(600ms);  // 405 mm: the tail is past the exit
    EXPECT_EQ(PaperSensors(rig) & exit, 0u);
    EXPECT_EQ(rig.In(kPaperEjected, 1).data[0], 1);
    EXPECT_EQ(PaperTotalCount(rig), counted + 1);
}

TEST(SimPaperPath, ObjectPositionHoldsTheSheetUntilItIsSentOut) {
    SimRig rig;
    rig.Scanner().SetPaperOnTray(true);
    const std::uint32_t counted = PaperTotalCount(rig);
    // 1: waiting at the registration sensor; the sensor at the registration point sees it.
    ObjectPosition(rig, 1);
    EXPECT_NE(PaperSensors(rig) & CSimEngine::kBitRegistration, 0u);
    const int regiOn = rig.In(kPaperStatus, 16).data[2];
    // 5: over the plate, held there however long.
    ObjectPosition(rig, 5);
    rig.Clock().Advance(60s);
    EXPECT_EQ(rig.In(kPaperEjected, 1).data[0], 0);
    EXPECT_EQ(PaperTotalCount(rig), counted);
    // 4: sent out and counted; the registration point is empty again.
    ObjectPosition(rig, 4);
    EXPECT_EQ(rig.In(kPaperEjected, 1).data[0], 1);
    EXPECT_EQ(PaperTotalCount(rig), counted + 1);
    const int regiOff = rig.In(kPaperStatus, 16).data[2];
    // The factory's analog check: above 44 with the sheet there, below without.
    EXPECT_GT(regiOn, 44);
    EXPECT_LT(regiOff, 44);
}

TEST(SimPaperPath, TheLightReadingFallsNonLinearlyWithTheLightValue) {
    SimRig rig;
    rig.Scanner().SetPaperOnTray(true);
    ObjectPosition(rig, 1);
    std::vector<int> readings;
    for (Byte value : {Byte{0}, Byte{50}, Byte{100}, Byte{150}}) {
        ASSERT_TRUE(rig.Out({0xFF, 0, 0x80, 0, 0, 0x51, 0, 0, 1, 0}, {value}).result.good);
        readings.push_back(rig.In(kPaperStatus, 16).data[2]);
    }
    EXPECT_GT(readings[0], readings[1]);
    EXPECT_GT(readings[1], readings[2]);
    EXPECT_GT(readings[2], readings[3]);
    // Steeper at first: not a straight line.
    EXPECT_GT(readings[0] - readings[1], readings[2] - readings[3] + 3);
}

TEST(SimPaperPath, TheDoubleFeedCoefficientIsMeasuredOnPassedSheets) {
    SimRig rig(R"({"dfd": {"noise": 0}})");
    rig.Scanner().SetPaperOnTray(true);
    EXPECT_EQ(Coefficient(rig), 0) << "no sheet has passed yet";

    // The page: expected thickness 100 at bytes 4..5, detection target at 6..7.
    const auto writePage = [&rig](int thickness, int target) {
        Bytes page(64, 0);
        page[4] = static_cast<Byte>(thickness >> 8);
        page[5] = static_cast<Byte>(thickness);
        page[6] = static_cast<Byte>(target >> 8);
        page[7] = static_cast<Byte>(target);
        ASSERT_TRUE(rig.Out({0xFF, 0, 0x21, 0, 0, 0, 0, 0, 0x40, 0}, page).result.good);
    };
    const auto pass = [&rig]() {
        ObjectPosition(rig, 1);
        ObjectPosition(rig, 4);
        return Coefficient(rig);
    };
    writePage(100, 96);
    const int single = pass();
    writePage(100, 60);
    const int lowerTarget = pass();
    rig.Scanner().SetDoubleFeedNext(true);
    const int doubled = pass();
    writePage(200, 96);
    const int thickerExpected = pass();

    EXPECT_GT(single, 0);
    // A lower detection target raises the coefficient, but not one for one.
    EXPECT_GT(lowerTarget, single + 20);
    EXPECT_NE(lowerTarget - single, 36);
    // Two sheets let far less through than one.
    EXPECT_LT(doubled, lowerTarget / 2);
    // Paper thinner than the page expects reads as more light.
    EXPECT_GT(thickerExpected, single);
}

TEST(SimPaperPath, EveryCommandTakesTheConfiguredTimeOnTheSimulatedClock) {
    SimRig rig(R"({"commandLatencyMs": 7})");
    const auto before = rig.Clock().Now();
    for (int i = 0; i < 3; ++i) {
        rig.In(kPaperSensorState, 4);
    }
    EXPECT_EQ(rig.Clock().Now() - before, 21ms);
}

TEST(SimPaperPath, AnalogChannelsFollowTheirConfiguredWaves) {
    SimRig rig(R"({"adWaves": [{"channel": 5, "amplitude": 20, "periodMs": 1000}]})");
    const int base = rig.In(kPaperStatus, 16).data[5];  // at t = 0: the configured value
    rig.Clock().Advance(250ms);
    const int peak = rig.In(kPaperStatus, 16).data[5];
    rig.Clock().Advance(500ms);
    const int trough = rig.In(kPaperStatus, 16).data[5];
    EXPECT_EQ(peak, base + 20);
    EXPECT_EQ(trough, base - 20);
}

TEST(SimRam, APoweredScannerKeepsItsRamAcrossRunsUntilAReset) {
    SimRig rig;
    const Bytes write = {0x3C, 0, 0x20, 0, 0, 0, 0, 0, 2, 0};
    const Bytes read = {0x3B, 0, 0x20, 0, 0, 0, 0, 0, 2, 0};
    ASSERT_TRUE(rig.Out(write, {0xBE, 0xEF}).result.good);
    rig.Restart();
    EXPECT_EQ(rig.In(read, 2).data, (Bytes{0xBE, 0xEF}));
    // A reset is a power cycle: the RAM is cleared, in this run and the next.
    ASSERT_TRUE(rig.None({0xFF, 0, 0xC7, 0, 0, 0, 0, 0, 0, 0}).result.good);
    ASSERT_TRUE(rig.WaitPresent());
    EXPECT_EQ(rig.In(read, 2).data, (Bytes{0, 0}));
    rig.Restart();
    EXPECT_EQ(rig.In(read, 2).data, (Bytes{0, 0}));
}

TEST(SimOperator, TheTrayKeepsItsSheetsAcrossRunsAndEachPickTakesOne) {
    SimRig rig;
    rig.Scanner().SetSheetsOnTray(2);
    rig.Restart();
    EXPECT_NE(PaperSensors(rig) & CSimEngine::kBitPaperOnTray, 0u);
    ObjectPosition(rig, 5);
    ObjectPosition(rig, 4);
    rig.Restart();
    EXPECT_NE(PaperSensors(rig) & CSimEngine::kBitPaperOnTray, 0u);
    ObjectPosition(rig, 5);
    EXPECT_EQ(PaperSensors(rig) & CSimEngine::kBitPaperOnTray, 0u) << "the last sheet is in the path";
    ObjectPosition(rig, 4);
    // With the tray empty a feed is refused with the scanner's no-paper sense.
    EXPECT_TRUE(rig.None({0x31, 5, 0, 0, 0, 0, 0, 0, 0, 0}).Is(3, 0x3A));
}

// The tray, the cover and the keys belong to the operator's world: a scanner that keeps
// running (a desktop session holding it) must see what another operator action (hxd118ctl
// sim, a separate object on the same folder) did, at its very next command.
TEST(SimOperator, ARunningScannerSeesTheOperatorsChangesAtItsNextCommand) {
    struct Action {
        const char* name;
        std::function<void(CSimScanner&)> act;
        std::uint32_t bits;  // then set in the sensor state
    };
    const std::vector<Action> actions = {
        {"paper", [](CSimScanner& s) { s.SetSheetsOnTray(1); }, CSimEngine::kBitPaperOnTray},
        {"cover", [](CSimScanner& s) { s.SetCoverOpen(true); }, CSimEngine::kBitCoverOpen},
        {"stop key", [](CSimScanner& s) { s.SetKey(31, true); }, CSimEngine::kBitStopKey},
    };
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        SimRig rig;
        ASSERT_TRUE(rig.Scanner().TryLock());
        ASSERT_EQ(PaperSensors(rig) & action.bits, 0u);
        {
            CSimScanner operatorSide(rig.Dir());
            action.act(operatorSide);
        }
        EXPECT_EQ(PaperSensors(rig) & action.bits, action.bits);
    }
}

TEST(SimOperator, ARunningScannerKeepsItsOwnPicksAndSeesTheSameTrayFilledAgain) {
    SimRig rig;
    ASSERT_TRUE(rig.Scanner().TryLock());
    const auto putOneSheet = [&] { CSimScanner(rig.Dir()).SetSheetsOnTray(1); };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The second time the operator's file says exactly what it said the first time.
        putOneSheet();
        ObjectPosition(rig, 5);
        EXPECT_EQ(PaperSensors(rig) & CSimEngine::kBitPaperOnTray, 0u) << "the sheet was picked";
        ObjectPosition(rig, 4);
        EXPECT_TRUE(rig.None({0x31, 5, 0, 0, 0, 0, 0, 0, 0, 0}).Is(3, 0x3A));
    }
}

TEST(SimExamples, EveryExampleConfigurationLoads) {
    const std::filesystem::path folder =
        std::filesystem::path(HXD118_SOURCE_DIR) / "examples" / "simulator";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_NO_THROW(CSimConfig::Load(entry.path()));
        ++count;
    }
    EXPECT_GE(count, 7);
}

TEST(SimPopulationConfig, ASeedDrawsAUnitAndExplicitKeysStillWin) {
    const CSimConfig a = CSimConfig::Parse(R"({"unitSeed": 3})");
    const CSimConfig b = CSimConfig::Parse(R"({"unitSeed": 3})");
    const CSimConfig c = CSimConfig::Parse(R"({"unitSeed": 4})");
    EXPECT_EQ(a.imaging.optics[0].gainSpan, b.imaging.optics[0].gainSpan);
    EXPECT_NE(a.imaging.optics[0].gainSpan, c.imaging.optics[0].gainSpan);
    EXPECT_NE(a.imaging.chart.feedScaleError, c.imaging.chart.feedScaleError);
    const CSimConfig fixed =
        CSimConfig::Parse(R"({"unitSeed": 3, "imaging": {"chart": {"feedScaleError": 0.0}}})");
    EXPECT_EQ(fixed.imaging.chart.feedScaleError, 0.0);
    EXPECT_EQ(fixed.imaging.optics[0].gainSpan, a.imaging.optics[0].gainSpan);
    // "seed:N" in place of a file name.
    EXPECT_EQ(CSimConfig::Load("seed:3").imaging.optics[1].offsetStep,
              a.imaging.optics[1].offsetStep);
    EXPECT_THROW(CSimConfig::Load("seed:x"), std::runtime_error);
}

TEST(SimPaperPath, TheToolsWaitsMoveTheSimulatedPaper) {
    SimRig rig(R"({"paperPath": {"speedMmPerS": 100}})");
    CSimWaitClock toolClock(
        std::shared_ptr<CSimManualClock>(&rig.Clock(), [](CSimManualClock*) {}));
    rig.Scanner().SetPaperOnTray(true);
    Motor(rig, 0x50, 200);
    Motor(rig, 0x5E, 200);
    PaperSensors(rig);  // picked
    const auto start = toolClock.Now();
    // A tool that polls the sensors every 10 ms until the registration sensor is covered.
    while ((PaperSensors(rig) & CSimEngine::kBitRegistration) == 0 &&
           toolClock.Now() - start < std::chrono::seconds(5)) {
        toolClock.SleepFor(10ms);
    }
    EXPECT_EQ(toolClock.Now() - start, 350ms);  // 35 mm at 100 mm/s
}
