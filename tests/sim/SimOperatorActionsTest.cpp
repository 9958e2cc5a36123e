// What the operator does at the bench, in simulated time: keys held for a time or bouncing,
// the registration sensor covered, a sheet fed by hand, and the same actions handed over by
// another program to the scanner in use.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "SimRig.h"
#include "sim/CSimConfig.h"
#include "sim/CSimEngine.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<Byte>;

const Bytes kOperatorSensorState = {0xFF, 0, 0x52, 0, 0, 0, 0, 0, 4, 0};
const Bytes kStatus = {0xFF, 0, 0x55, 0, 0, 0, 0, 0, 0x10, 0};
const Bytes kServiceData = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 128, 0};

std::uint32_t OperatorSensors(SimRig& rig) {
    const auto reply = rig.In(kOperatorSensorState, 4);
    return (std::uint32_t{reply.data[0]} << 24) | (std::uint32_t{reply.data[1]} << 16) |
           (std::uint32_t{reply.data[2]} << 8) | reply.data[3];
}

int LightReading(SimRig& rig) {
    return rig.In(kStatus, 16).data[2];
}

std::uint32_t TotalCount(SimRig& rig) {
    const auto page = rig.In(kServiceData, 128).data;
    return (std::uint32_t{page[4]} << 24) | (std::uint32_t{page[5]} << 16) |
           (std::uint32_t{page[6]} << 8) | page[7];
}

using Runs = std::vector<std::pair<long long, long long>>;

// The sensor word sampled every simulated millisecond from now until `until`.
std::vector<std::pair<long long, std::uint32_t>> Samples(SimRig& rig, long long until) {
    std::vector<std::pair<long long, std::uint32_t>> samples;
    for (long long t = rig.Clock().Now().count(); t < until; ++t) {
        if (rig.Clock().Now().count() < t) rig.Clock().Advance(1ms);
        samples.push_back({t, OperatorSensors(rig)});
    }
    return samples;
}

// The times at which the bit reads set, as runs [from, to).
Runs RunsOf(const std::vector<std::pair<long long, std::uint32_t>>& samples, std::uint32_t bit) {
    Runs runs;
    for (const auto& [t, word] : samples) {
        if ((word & bit) == 0) continue;
        if (runs.empty() || runs.back().second != t)
            runs.push_back({t, t + 1});
        else
            runs.back().second = t + 1;
    }
    return runs;
}

}  // namespace

// Each scripted action against the sensor bit it drives, sampled every simulated millisecond.
TEST(SimOperatorActions, ScriptedKeysAndSensorsFollowTheirTimes) {
    struct Case {
        const char* step;
        std::uint32_t bit;
        Runs expected;
    };
    const Case cases[] = {
        {R"({"at": 10, "action": "pressKey", "key": "start", "duration": 30})",
         CSimEngine::kBitStartKey,
         {{10, 40}}},
        // Three 5 ms contacts 5 ms apart, then the hold.
        {R"({"at": 10, "action": "bounceKey", "key": "stop", "count": 3, "on": 5, "off": 5,
             "duration": 40})",
         CSimEngine::kBitStopKey,
         {{10, 15}, {20, 25}, {30, 35}, {40, 80}}},
        // Bouncing only: it never settles.
        {R"({"at": 0, "action": "bounceKey", "key": "power", "count": 2, "on": 2, "off": 8})",
         CSimEngine::kBitPowerKey,
         {{0, 2}, {10, 12}}},
        {R"({"at": 20, "action": "registrationSensorCovered", "duration": 25})",
         CSimEngine::kBitRegistration,
         {{20, 45}}},
        {R"({"at": 30, "action": "exitSensorCovered", "duration": 15})",
         CSimEngine::kBitPathExit,
         {{30, 45}}},
        {R"({"at": 5, "action": "feedByHand"}, {"at": 50, "action": "feedByHand", "value": false})",
         CSimEngine::kBitPathEntry,
         {{5, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        SimRig rig(std::string(R"({"operator": [)") + c.step + "]}");
        EXPECT_EQ(RunsOf(Samples(rig, 100), c.bit), c.expected);
    }
}

TEST(SimOperatorActions, UnknownOrMisplacedStepKeysAreRefusedByName) {
    const char* bad[] = {
        R"({"operator": [{"at": 0, "action": "bounceKey"}]})",  // no key
        R"({"operator": [{"at": 0, "action": "pressKey", "key": "stop", "count": 2}]})",
        R"({"operator": [{"at": 0, "action": "feedByHand", "key": "stop"}]})",
        R"({"operator": [{"at": 0, "action": "bounceKey", "key": "stop", "on": 0}]})",
        R"({"operator": [{"at": 0, "action": "wave"}]})",
    };
    for (const char* text : bad) {
        EXPECT_THROW(CSimConfig::Parse(text), std::runtime_error) << text;
    }
}

// A sheet held at the entry: the entry sensor and the double-feed sensor see it (its light
// reading instead of the empty reading) until OBJECT POSITION takes it in; sent out, it is
// counted like any other sheet and the hand does not put it back.
TEST(SimOperatorActions, ASheetFedByHandIsSeenAtTheEntryUntilTheScannerTakesIt) {
    SimRig rig;
    const std::uint32_t counted = TotalCount(rig);
    EXPECT_EQ(LightReading(rig), 18) << "the empty reading";
    rig.Scanner().SetSheetHeldAtEntry(true);
    EXPECT_EQ(OperatorSensors(rig) & (CSimEngine::kBitPathEntry | CSimEngine::kBitRegistration),
              CSimEngine::kBitPathEntry)
        << "held short of the registration sensor";
    EXPECT_EQ(LightReading(rig), 200) << "readingAtZero through one sheet at light value 0";
    rig.Clock().Advance(30s);
    EXPECT_NE(OperatorSensors(rig) & CSimEngine::kBitPathEntry, 0u) << "held as long as the hand holds it";

    // No paper on the tray: the sheet in the entry is the one taken in.
    ASSERT_TRUE(rig.None({0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0}).result.good);
    EXPECT_NE(OperatorSensors(rig) & CSimEngine::kBitRegistration, 0u);
    ASSERT_TRUE(rig.None({0x31, 4, 0, 0, 0, 0, 0, 0, 0, 0}).result.good);
    EXPECT_EQ(OperatorSensors(rig) & CSimEngine::kBitPathEntry, 0u);
    EXPECT_EQ(LightReading(rig), 18);
    EXPECT_EQ(TotalCount(rig), counted + 1);
    rig.Restart();
    EXPECT_EQ(OperatorSensors(rig) & CSimEngine::kBitPathEntry, 0u) << "the next run finds no sheet";
}

TEST(SimOperatorActions, ASheetFedByHandIsTakenByTheRollersAndCanBeWithdrawn) {
    SimRig rig;
    rig.Scanner().SetSheetHeldAtEntry(true);
    rig.Scanner().SetSheetHeldAtEntry(false);
    EXPECT_EQ(OperatorSensors(rig) & CSimEngine::kBitPathEntry, 0u) << "withdrawn";

    rig.Scanner().SetSheetHeldAtEntry(true);
    ASSERT_NE(OperatorSensors(rig) & CSimEngine::kBitPathEntry, 0u);
    // The main motor pulls it in: 250 mm/s, past the registration sensor in 100 ms.
    ASSERT_TRUE(rig.Out({0xFF, 0, 0x50, 0, 0, 0, 0, 0, 3, 0}, {0, 200, 0}).result.good);
    rig.Clock().Advance(100ms);
    EXPECT_NE(OperatorSensors(rig) & CSimEngine::kBitRegistration, 0u);
    rig.Clock().Advance(3s);
    EXPECT_EQ(OperatorSensors(rig) & (CSimEngine::kBitPathEntry | CSimEngine::kBitRegistration), 0u)
        << "gone through, and not put back";
}

// Another program (hxd118ctl sim press) queues a press; the scanner in use plays it from its
// next command on its own clock, once.
TEST(SimOperatorActions, APressQueuedByAnotherProgramLastsItsTimeOnTheScannersClock) {
    SimRig rig;
    rig.Clock().Advance(5s);  // the running scanner's clock is well past zero
    ASSERT_EQ(OperatorSensors(rig) & CSimEngine::kBitStartKey, 0u);
    {
        CSimScanner other(rig.Dir());
        CSimConfig::OperatorStep press;
        press.bit = 30;
        press.durationMs = 120;
        other.QueueOperatorSteps({press});
        CSimConfig::OperatorStep bounce;
        bounce.action = CSimConfig::OperatorAction::BounceKey;
        bounce.bit = 31;
        bounce.count = 2;
        bounce.onMs = 3;
        bounce.offMs = 4;
        other.QueueOperatorSteps({bounce});
    }
    const long long start = rig.Clock().Now().count();
    const auto samples = Samples(rig, start + 200);
    EXPECT_EQ(RunsOf(samples, CSimEngine::kBitStartKey), (Runs{{start, start + 120}}));
    // The bounces were taken at the same command; without a hold the key stays up after them.
    EXPECT_EQ(RunsOf(samples, CSimEngine::kBitStopKey),
              (Runs{{start, start + 3}, {start + 7, start + 10}}));
    // Played once: a later scanner on the folder finds nothing waiting.
    rig.Restart();
    EXPECT_EQ(RunsOf(Samples(rig, rig.Clock().Now().count() + 50),
                     CSimEngine::kBitStartKey | CSimEngine::kBitStopKey),
              Runs{});
}
