// Configuration files that once got past the parser and then misbehaved in the scanner, or
// that the parser must refuse: the fuzz target's findings, kept as cases.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "SimRig.h"
#include "sim/CSimConfig.h"

namespace {

TEST(SimConfigInput, ValuesNoScannerCanHaveAreRefusedWithTheKeyNamed) {
    struct Case {
        const char* json;
        const char* mentions;
    };
    const Case cases[] = {
        // An analog channel is one byte; a swing of 1e300 made infinities of its readings.
        {R"({"adWaves": [{"channel": 1, "amplitude": 1e300}]})", "adWaves[0].amplitude"},
        {R"({"adWaves": [{"channel": 1, "amplitude": -256}]})", "adWaves[0].amplitude"},
        // A number beyond a double's range escaped as an exception no caller expected.
        {R"({"dfd": {"readingPerStep": 1e999}})", "number overflow"},
        {R"({"imaging": {"front": {"dark": 1e300}}})", "imaging.front.dark"},
        {R"({"imaging": {"chart": {"front": [{"atMm": 1, "lengthMm": -1}]}}})",
         "imaging.chart.front[0].lengthMm"},
        {R"({"ledIdleOffMs": -1})", "ledIdleOffMs"},
        {R"({"faults": [{"kind": "shortRead", "command": "28", "bytes": 1e12}]})",
         "faults[0].bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            CSimConfig::Parse(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

TEST(SimConfigInput, AFaultAtTheLastCountableUsesNeverFiresEarly) {
    // use + times beyond the range of an int overflowed when a command was counted
    // (undefined behaviour, which the sanitizer build stops at).
    SimRig rig(R"({"faults": [{"kind": "sense", "command": "12", "use": 1073741824,
                   "times": 1073741824, "sense": [3, 0, 0]}]})");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(rig.In({0x12, 0, 0, 0, 36, 0}, 36).result.good);
    }
}

}  // namespace
