#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "sim/CSimLedWarmth.h"
#include "support/TestPaths.h"

namespace {

// Front: warms with 40 s, cools with 200 s; back: warms and cools at once. Lit for 120 s
// after the last use.
CSimLedWarmth Leds() {
    return CSimLedWarmth({CSimLedWarmth::Side{40.0, 200.0}, CSimLedWarmth::Side{0.0, 0.0}}, 120000);
}

TEST(SimLedWarmthTest, WarmsWhileLitAndCoolsOnceDark) {
    enum class Event { Use, Off };
    struct Case {
        const char* name;
        std::vector<std::pair<Event, long long>> events;
        long long at;
        double frontColdness;
    };
    const double e = std::exp(1.0);
    const Case cases[] = {
        {"a new lamp is cold", {}, 0, 1.0},
        {"lit for one warm-up time", {{Event::Use, 0}, {Event::Use, 40000}}, 40000, 1 / e},
        // Used until 100 s, lit until 220 s (5.5 time constants), then dark for 200 s.
        {"dark after the idle time",
         {{Event::Use, 0}, {Event::Use, 100000}},
         420000,
         1 - (1 - std::pow(e, -5.5)) / e},
        // Dark 150 s after a use at 0 s (idle 120 s): lit again from there.
        {"a use after the idle time lights it again",
         {{Event::Use, 0}, {Event::Use, 150000}},
         190000,
         (1 - (1 - std::pow(e, -3)) * std::pow(e, -0.15)) / e},
        {"a reset turns it off at once",
         {{Event::Use, 0}, {Event::Use, 100000}, {Event::Off, 100000}},
         300000,
         1 - (1 - std::pow(e, -2.5)) / e},
        {"a use after dark lights it from its coldness",
         {{Event::Use, 0}, {Event::Off, 80000}, {Event::Use, 280000}},
         320000,
         (1 - (1 - std::pow(e, -2)) / e) / e},
        {"a clock set back counts as no time", {{Event::Use, 100000}}, 50000, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSimLedWarmth leds = Leds();
        for (const auto& [event, at] : c.events) {
            event == Event::Use ? leds.Use(at) : leds.Off(at);
        }
        EXPECT_NEAR(leds.Coldness(0, c.at), c.frontColdness, 1e-9);
        // The back has no time constants: warm while lit, cold once dark.
        EXPECT_EQ(leds.Coldness(1, c.at), leds.LitAt(c.at) ? 0.0 : 1.0);
    }
}

TEST(SimLedWarmthTest, HistoryIsStoredAndADamagedFileIsIgnored) {
    TestPaths::ScopedTempDir folder;
    CSimLedWarmth first = Leds();
    EXPECT_FALSE(first.NeedsSaving(true));
    first.Use(1000);
    EXPECT_TRUE(first.NeedsSaving(false));  // lit: the next process must know
    first.Save(folder.Path());
    first.Use(5000);
    EXPECT_FALSE(first.NeedsSaving(false));  // a few seconds more can wait ...
    EXPECT_TRUE(first.NeedsSaving(true));    // ... but not past the end
    first.Use(1000 + CSimLedWarmth::kSaveIntervalMs);
    EXPECT_TRUE(first.NeedsSaving(false));
    first.Save(folder.Path());

    CSimLedWarmth second = Leds();
    second.Load(folder.Path());
    for (long long at : {20000LL, 100000LL, 900000LL}) {
        EXPECT_DOUBLE_EQ(second.Coldness(0, at), first.Coldness(0, at)) << at;
    }

    for (const char* damaged : {"{", R"({"lit": true})",
                                R"({"lit": true, "sinceMs": 0, "lastUseMs": 0,
                                    "coldness": [2.5, -1]})"}) {
        SCOPED_TRACE(damaged);
        std::ofstream(folder.Path() / CSimLedWarmth::kFileName) << damaged;
        CSimLedWarmth fresh = Leds();
        fresh.Load(folder.Path());
        EXPECT_EQ(fresh.Coldness(0, 20000), 1.0);
    }
}

}  // namespace
