/*
 * Tests HealthJson's conversion of a CHealthReport to JSON and back, along with the state rules of
 * one attribute and the verdict of a report. A sample report is written, dumped to text, parsed
 * and read back, and it must then write out identically. Damaged copies of that same JSON must be
 * refused with a runtime_error whose message names the path of the bad key.
 */
#include "health/HealthJson.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Fills each kind of field the writer handles: the report header, an attribute with limits and
// trend, a text-only attribute, a line profile, an LED, an error code and a baseline.
CHealthReport SampleReport() {
    CHealthReport report;
    report.serial = "HX1180042";
    report.model = "HXD-118";
    report.firmware = "0123";
    report.totalCount = 123456;
    report.created = "2026-12-14T18:00:00Z";
    report.simulated = true;
    CHealthAttribute led;
    led.key = "led_headroom.front.red";
    led.name = "LED drive headroom";
    led.side = "front";
    led.colour = "red";
    led.value = 12.5;
    led.valueText = "12.5";
    led.low = 5;
    led.watchLow = 15;
    led.limitText = ">= 5";
    led.unit = "%";
    // A value of 12.5 lies between low 5 and watchLow 15, so the state is watch. That state also
    // becomes the report's verdict.
    led.state = led.StateOfValue();
    led.advice = "Clean the lamp window; replace the front lamp unit at the next visit.";
    led.changePer1000 = -0.25;
    led.sheetsLeft = 30000;
    // No value is set on this attribute, so its JSON value is null.
    CHealthAttribute firmware;
    firmware.key = "firmware.Main";
    firmware.valueText = "0123";
    firmware.limitText = "= 0123";
    firmware.state = HealthState::kHealthy;
    report.attributes = {led, firmware};
    report.lines = {{"front", "red", {4000, 3990.5}, {3900, 3900}, {60, 61}, {0, 0}, 3900}};
    report.leds = {{"front", "red", 7200, 8191}};
    report.errorCodes = {{"0E20", 2, "2026-01-02 03:04:05", true}};
    report.baselineCreated = "2026-06-01T10:00:00Z";
    report.baselineTotalCount = 100000;
    return report;
}

TEST(HealthJson, AReportReadsBackAsItWasWritten) {
    const CHealthReport report = SampleReport();
    const nlohmann::json written = HealthJson::ToJson(report);
    EXPECT_EQ(written["verdict"], "watch");
    EXPECT_EQ(written["attributes"][0]["state"], "watch");
    EXPECT_TRUE(written["attributes"][1]["value"].is_null());

    // Through text, as a bundle keeps it.
    const CHealthReport back = HealthJson::FromJson(nlohmann::json::parse(written.dump()));
    EXPECT_EQ(HealthJson::ToJson(back), written);
    EXPECT_EQ(back.Verdict(), HealthState::kWatch);
    ASSERT_NE(back.Find("led_headroom.front.red"), nullptr);
    EXPECT_EQ(back.Find("led_headroom.front.red")->sheetsLeft, 30000);
}

// Each case changes one copy of the good JSON in one place. The error must contain the path of the
// bad key, written like health.attributes[0].value.
TEST(HealthJson, DamagedReportsAreRefusedNamingTheKey) {
    const nlohmann::json good = HealthJson::ToJson(SampleReport());
    struct Case {
        const char* name;
        nlohmann::json document;
        const char* expected;
    };
    std::vector<Case> cases;
    cases.push_back({"not an object", nlohmann::json::array(), "health: not an object"});
    nlohmann::json noFormat = good;
    noFormat.erase("format");
    cases.push_back({"no format", noFormat, "health.format: missing"});
    nlohmann::json newer = good;
    // A format number of 2 is refused as newer than the reader.
    newer["format"] = 2;
    cases.push_back({"newer format", newer, "newer than this tool reads"});
    nlohmann::json badValue = good;
    badValue["attributes"][0]["value"] = "twelve";
    cases.push_back({"text value", badValue, "health.attributes[0].value: not a number"});
    nlohmann::json badState = good;
    badState["attributes"][1]["state"] = "fine";
    cases.push_back({"unknown state", badState, "health.attributes[1].state"});
    nlohmann::json badCount = good;
    badCount["total_count"] = -1;
    cases.push_back({"negative count", badCount, "health.total_count: out of range"});
    nlohmann::json badLine = good;
    badLine["lines"][0]["white_raw"] = {1, "x"};
    cases.push_back({"text in a series", badLine, "health.lines[0].white_raw"});
    nlohmann::json noKey = good;
    noKey["attributes"][0].erase("key");
    cases.push_back({"attribute without key", noKey, "health.attributes[0].key: missing"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            HealthJson::FromJson(c.document);
            // Reaching this line means FromJson returned a report instead of throwing.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos)
                << error.what();
        }
    }
}

TEST(HealthState, AttributeStatesFollowTheLimitsAndTheVerdictIsTheWorst) {
    // Healthy lies between watchLow and watchHigh, and 20 itself is still healthy. 19 is watch and
    // 9.9, below low, calls for service. 95, between watchHigh and high, is watch, and 101, above
    // high, calls for service. No value at all is unknown.
    CHealthAttribute a;
    a.low = 10;
    a.watchLow = 20;
    a.high = 100;
    a.watchHigh = 90;
    struct Case {
        std::optional<double> value;
        HealthState state;
    } cases[] = {{std::nullopt, HealthState::kUnknown}, {50, HealthState::kHealthy},
                 {20, HealthState::kHealthy},           {19, HealthState::kWatch},
                 {9.9, HealthState::kService},          {95, HealthState::kWatch},
                 {101, HealthState::kService}};
    for (const Case& c : cases) {
        a.value = c.value;
        EXPECT_EQ(a.StateOfValue(), c.state) << (c.value ? *c.value : -1);
    }
    CHealthReport report;
    // With no attributes the verdict is unknown. An unknown attribute does not pull a healthy one
    // down, but one service attribute makes the whole report service.
    EXPECT_EQ(report.Verdict(), HealthState::kUnknown);
    report.attributes.resize(3);
    report.attributes[0].state = HealthState::kHealthy;
    report.attributes[1].state = HealthState::kUnknown;
    EXPECT_EQ(report.Verdict(), HealthState::kHealthy);
    report.attributes[2].state = HealthState::kService;
    EXPECT_EQ(report.Verdict(), HealthState::kService);
}

}  // namespace
