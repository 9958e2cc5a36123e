#include <gtest/gtest.h>

#include "qa/CSensorDebounce.h"

namespace {

constexpr std::uint32_t kBit = 1u << 30;

// Samples kBit set at the given ticks (clear between groups when a tick is negative) and
// returns the tick at which it was first reported, or -1.
std::int64_t FirstReport(CSensorDebounce& debounce, const std::vector<std::int64_t>& ticks) {
    for (std::int64_t tick : ticks) {
        const bool set = tick >= 0;
        const std::int64_t now = set ? tick : -tick;
        if ((debounce.Apply(set ? kBit : 0, now) & kBit) != 0) {
            return now;
        }
    }
    return -1;
}

TEST(SensorDebounce, AHeldBitIsReportedOnlyAfterBothThresholds) {
    struct Case {
        const char* what;
        std::int64_t step;  // ms between samples
        std::int64_t expected;
    };
    // Thresholds 500 ms and 5 samples: fast samples wait for the time, slow ones for the count.
    const Case cases[] = {
        {"fast sampling waits for the time", 10, 510},
        {"slow sampling waits for the count", 200, 1200},
        {"exactly at the time threshold is not enough", 100, 600},
    };
    for (const Case& c : cases) {
        CSensorDebounce debounce;
        debounce.Setup(500, 5);
        std::vector<std::int64_t> ticks;
        for (std::int64_t t = 0; t <= 3000; t += c.step) {
            ticks.push_back(t);
        }
        EXPECT_EQ(FirstReport(debounce, ticks), c.expected) << c.what;
    }
}

TEST(SensorDebounce, ABouncingBitIsNeverReported) {
    CSensorDebounce debounce;
    debounce.Setup(500, 5);
    std::vector<std::int64_t> ticks;
    // Set for 400 ms, clear for one sample, over and over: never 500 ms in one stretch.
    for (std::int64_t t = 1; t < 5000; t += 10) {
        ticks.push_back(t % 410 < 400 ? t : -t);
    }
    EXPECT_EQ(FirstReport(debounce, ticks), -1);
}

// One clear sample between two holds: the second hold is judged alone, by both thresholds,
// as if the key had just gone down. A break that reset only the clock would let a key that
// chatters slowly count its samples across the break.
TEST(SensorDebounce, AClearSampleStartsTheTimeAndTheCountOver) {
    struct Case {
        const char* what;
        std::int64_t step;      // ms between samples
        std::int64_t clearAt;   // the one clear sample
        std::int64_t expected;  // first report, as for a hold starting after the break
    };
    // Thresholds 500 ms and 5 samples, as above: a fresh hold from t is reported at t + 510
    // with fast sampling and at t + 1200 with slow sampling.
    const Case cases[] = {
        {"fast sampling: the time starts over", 10, 410, 420 + 510},
        {"slow sampling: the count starts over", 200, 800, 1000 + 1200},
    };
    for (const Case& c : cases) {
        CSensorDebounce debounce;
        debounce.Setup(500, 5);
        std::vector<std::int64_t> ticks;
        for (std::int64_t t = c.step; t <= 4000; t += c.step) {
            ticks.push_back(t == c.clearAt ? -t : t);
        }
        EXPECT_EQ(FirstReport(debounce, ticks), c.expected) << c.what;
    }
}

TEST(SensorDebounce, EachBitRunsOnItsOwnAndSetupStartsOver) {
    CSensorDebounce debounce;
    debounce.Setup(50, 2);
    std::uint32_t reported = 0;
    for (std::int64_t t = 0; t <= 100; t += 10) {
        reported = debounce.Apply(t < 40 ? 0x3u : 0x1u, t);
    }
    EXPECT_EQ(reported, 0x1u);
    debounce.Setup(50, 2);
    EXPECT_EQ(debounce.Apply(0x1u, 110), 0u);
}

}  // namespace
