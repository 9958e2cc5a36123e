// The factory sensor check without its window, on the simulated scanner with a scripted
// operator: the two phases, the automatic close, the registration sensor button's
// adjustment and what closing sends.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Scanner/ScannerFixture.h"
#include "base/CMemoryProfileStore.h"
#include "qa/CFactorySensorCheck.h"
#include "sim/CSimEngine.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::uint32_t kStop = 1u << 31, kStart = 1u << 30, kPower = 1u << 29;
constexpr std::uint32_t kRegistration = 1u << 1, kExit = 1u << 25, kEntry = 1u << 8;

// Everything released at first (phase I and its pause are over by about 550 ms); then each
// input of the test set operated for 300 ms in turn: the three keys, the registration sensor
// and the exit sensor (held over from the output side), the last from 2400 ms on.
json OperatesTheTestSet() {
    return json::array({
        {{"at", 800}, {"action", "pressKey"}, {"key", "stop"}, {"duration", 300}},
        {{"at", 1200}, {"action", "pressKey"}, {"key", "start"}, {"duration", 300}},
        {{"at", 1600}, {"action", "pressKey"}, {"key", "power"}, {"duration", 300}},
        {{"at", 2000}, {"action", "registrationSensorCovered"}, {"duration", 300}},
        {{"at", 2400}, {"action", "exitSensorCovered"}, {"duration", 300}},
    });
}

class FactorySensorCheck : public scanner_test::ScannerOnSimulator {
protected:
    CSensorCheckWorker::Timing SimulatedTime() {
        return {[this] { return clock_->Now().count(); }, nullptr};
    }

    struct Outcome {
        std::uint32_t released = 0;  // when phase I ended
        std::uint32_t operated = 0;  // at the end
        std::optional<long long> closedAtMs;
        std::optional<long long> completeAtMs;  // the poll that made the test set whole
    };
    // Runs the worker's polls and the window's 100 ms timer side by side on the simulated
    // clock until the window closes or untilMs has passed.
    Outcome Run(CFactorySensorCheck& check, long long untilMs) {
        Outcome outcome;
        long long nextPoll = 0;
        long long nextTick = 100;
        bool phaseOneSeen = false;
        while (clock_->Now().count() < untilMs) {
            const long long now = std::min(nextPoll, nextTick);
            clock_->Set(std::chrono::milliseconds(now));
            if (now == nextPoll) {
                nextPoll += check.Worker().Step();
                if (!phaseOneSeen &&
                    check.Worker().CurrentPhase() != CSensorCheckWorker::Phase::Released) {
                    phaseOneSeen = true;
                    outcome.released = check.Worker().Released();
                }
                if (!outcome.completeAtMs &&
                    check.Worker().Operated() == CSensorCheckCloseCounter::kCloseWord) {
                    outcome.completeAtMs = now;
                }
            }
            if (now == nextTick) {
                nextTick += 100;
                if (check.Tick()) {
                    outcome.closedAtMs = now;
                    break;
                }
            }
        }
        outcome.operated = check.Worker().Operated();
        return outcome;
    }

    CMemoryProfileStore profile;
};

TEST_F(FactorySensorCheck, ClosesAboutASecondAfterTheLastInputOfTheTestSetAndNotWithAnyOther) {
    constexpr std::uint32_t kTestSet = kStop | kStart | kPower | kRegistration | kExit;
    const json testSet = OperatesTheTestSet();
    // A sheet at the entry is one input too many, also when it comes after the set was whole
    // and the window had begun counting its ticks: the operated word only ever gains inputs,
    // so it never equals the test set again.
    json withSheet = testSet;
    withSheet.push_back({{"at", 2800}, {"action", "feedByHand"}, {"duration", 400}});
    // A start key that only bounces is never recognised, so the set is never complete.
    json bouncing = testSet;
    bouncing.erase(1);
    bouncing.push_back({{"at", 1200},
                        {"action", "bounceKey"},
                        {"key", "start"},
                        {"count", 30},
                        {"on", 3},
                        {"off", 4}});
    struct Case {
        const char* what;
        json steps;
        std::uint32_t operated;
        bool wholeAtSomeTime;  // the test set alone was seen operated
        bool closes;
    };
    const Case cases[] = {
        {"the test set", testSet, kTestSet, true, true},
        {"and a sheet fed by hand", withSheet, kTestSet | kEntry, true, false},
        {"a start key that only bounces", bouncing, kTestSet & ~kStart, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock_->Set(0ms);
        StartFresh(json{{"operator", c.steps}}.dump());
        CFactorySensorCheck check(Scanner(), profile, "Sensor Check", SimulatedTime());
        const Outcome outcome = Run(check, 6000);
        EXPECT_EQ(outcome.released & CSensorCheckWorker::kReleasedMask,
                  CSensorCheckWorker::kReleasedMask);
        EXPECT_EQ(outcome.operated, c.operated);
        EXPECT_EQ(outcome.completeAtMs.has_value(), c.wholeAtSomeTime);
        ASSERT_EQ(outcome.closedAtMs.has_value(), c.closes);
        if (c.closes) {
            // The exit sensor is recognised a little after 2400 ms. The window closes on the
            // tenth tick of its 100 ms timer that sees the set whole: the first such tick comes
            // within 100 ms of that poll, so the window closes 900 to 1000 ms after it. Nine
            // or eleven ticks would be 100 ms early or late.
            ASSERT_TRUE(outcome.completeAtMs);
            EXPECT_GT(*outcome.completeAtMs, 2400);
            EXPECT_LT(*outcome.completeAtMs, 2500);
            EXPECT_GE(*outcome.closedAtMs - *outcome.completeAtMs, 900);
            EXPECT_LT(*outcome.closedAtMs - *outcome.completeAtMs, 1000);
        }
    }
}

// The thresholds come from the profile section named after the window's caption: with 400 ms
// a 300 ms press does not count, also not the stop key's, pressed as phase II begins.
TEST_F(FactorySensorCheck, TheDebounceTakesItsThresholdsFromTheWindowsSection) {
    profile.SetInt("Sensorprüfung", "MonitoringTime", 400);
    profile.SetInt("Sensorprüfung", "ChataCount", 3);
    Start(json{{"operator", OperatesTheTestSet()}}.dump());
    CFactorySensorCheck check(Scanner(), profile, "Sensorprüfung", SimulatedTime());
    const Outcome outcome = Run(check, 5000);
    EXPECT_EQ(outcome.operated, 0u);
    EXPECT_FALSE(outcome.closedAtMs);
    EXPECT_EQ(CSensorCheckWorker::ReadSettings(profile, "Sensor Check").monitoringTimeMs, 10);
    EXPECT_EQ(CSensorCheckWorker::ReadSettings(profile, "Sensor Check").chataCount, 3u);
}

// The window's worker on its own thread, its sleeps moving the simulated clock.
TEST_F(FactorySensorCheck, TheWorkerThreadCollectsTheInputsUntilItIsStopped) {
    Start(json{{"operator", OperatesTheTestSet()}}.dump());
    CSensorCheckWorker::Timing timing = SimulatedTime();
    timing.sleepMs = [this](std::int64_t ms) {
        clock_->Advance(std::chrono::milliseconds(ms));
        std::this_thread::yield();
    };
    CFactorySensorCheck check(Scanner(), profile, "Sensor Check", timing);
    ASSERT_TRUE(check.Start());
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (check.Worker().Operated() != CSensorCheckCloseCounter::kCloseWord &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(check.Worker().Operated(), CSensorCheckCloseCounter::kCloseWord);
    EXPECT_EQ(check.Close(), std::nullopt);
    const std::size_t commands = sim_->CommandLog().size();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sim_->CommandLog().size(), commands) << "stopped";
}

TEST_F(FactorySensorCheck, ClosingSendsNothingMoreUnlessTheAdjustmentRanThenFeedsAShortSheet) {
    Start(R"({"operator": [{"at": 0, "action": "paperOnTray"}]})");
    {
        CFactorySensorCheck check(Scanner(), profile, "Sensor Check", SimulatedTime());
        check.Worker().Step();
        const std::size_t commands = sim_->CommandLog().size();
        EXPECT_EQ(check.Close(), std::nullopt);
        EXPECT_EQ(sim_->CommandLog().size(), commands) << "no command after the last poll";
    }
    const auto scans = [this] {
        int count = 0;
        for (const SimLogEntry& entry : sim_->CommandLog()) {
            count += entry.cdb.at(0) == 0x1B ? 1 : 0;
        }
        return count;
    };
    const auto sheetsPassed = [this] { return sim_->Engine().Live().sheetsPassed; };
    CFactorySensorCheck check(Scanner(), profile, "Sensor Check", SimulatedTime());
    EXPECT_EQ(check.AdjustForRegistrationSensor(), std::nullopt);
    EXPECT_TRUE(check.AdjustmentRan());
    EXPECT_EQ(Scanner().xResolution, 300);
    EXPECT_EQ(Scanner().samplesPerPixel, 1);
    EXPECT_EQ(sheetsPassed(), 0u) << "the button feeds nothing";
    const int scansBefore = scans();
    EXPECT_EQ(check.Close(), std::nullopt);
    EXPECT_EQ(sheetsPassed(), 1u) << "closing feeds one sheet";
    EXPECT_GT(scans(), scansBefore);
}

TEST_F(FactorySensorCheck, ACommandErrorOfTheShortSheetIsAnsweredAsText) {
    Start("{}");  // no paper on the tray
    CFactorySensorCheck check(Scanner(), profile, "Sensor Check", SimulatedTime());
    EXPECT_EQ(check.AdjustForRegistrationSensor(), std::nullopt);
    const std::optional<std::string> error = check.Close();
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->empty());
    EXPECT_EQ(check.Close(), std::nullopt) << "closed once";
}

}  // namespace
