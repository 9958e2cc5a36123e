/*
 * Checks the rules that turn scanner readings into health attributes: LED drive against its
 * maximum, white-line uniformity per side, the error log, service intervals from an INI section,
 * single registers, registration, scale rate and firmware. Each rule is a static function of
 * CHealthRules that returns a CHealthAttribute, and the tests assert its state, key, value text
 * and advice. Most inputs sit one step either side of a threshold, so each boundary is pinned.
 */
#include "health/CHealthRules.h"

#include <gtest/gtest.h>

#include "base/CIniFile.h"

namespace {

TEST(CHealthRules, LedHeadroomFollowsTheDriveLeftToTheLoop) {
    // Headroom is (max - drive) / max. With a drive of 6962, 1229/8191 = 15.004 % is left and the
    // state is still healthy, while 6963 leaves 14.99 %. With 7781, 5.005 % is left and the state
    // is watch, while 7782 leaves 4.99 % and calls for service.
    struct Case {
        int drive;
        HealthState state;
    } cases[] = {{0, HealthState::kHealthy},    {6962, HealthState::kHealthy},  // 15.0 % left
                 {6963, HealthState::kWatch},   {7781, HealthState::kWatch},    // 5.0 % left
                 {7782, HealthState::kService}, {8191, HealthState::kService}};
    for (const Case& c : cases) {
        const CHealthAttribute a = CHealthRules::LedHeadroom({"back", "green", c.drive, 8191});
        EXPECT_EQ(a.state, c.state) << c.drive;
        EXPECT_EQ(a.key, "led_headroom.back.green");
        // Advice is present exactly when the state is not healthy.
        EXPECT_EQ(a.advice.empty(), c.state == HealthState::kHealthy) << c.drive;
    }
    // A maximum of 0 leaves no headroom to compute, so the state is unknown.
    EXPECT_EQ(CHealthRules::LedHeadroom({"front", "red", 100, 0}).state, HealthState::kUnknown);
}

TEST(CHealthRules, UniformityNamesTheWeakestColumnOverTheColoursOfASide) {
    std::vector<double> white(400, 3000.0);
    std::vector<double> black(400, 100.0);
    CHealthLineProfile red{"front", "red", white, {}, black, {}, 3500};
    CHealthLineProfile green = red;
    green.colour = "green";
    // A white reading equal to its black leaves a relative response of zero at column 123.
    green.whiteRaw[123] = 100.0;  // dead: no light above its black
    // A weak run of three columns on the back only.
    CHealthLineProfile back = red;
    back.side = "back";
    for (int k = 250; k < 253; ++k) {
        // A white of 100 + 0.7 * 2900 over a black of 100 is 70 % of the 2900 span, the value the
        // back side reports.
        back.whiteRaw[static_cast<std::size_t>(k)] = 100.0 + 2900.0 * 0.7;
    }
    for (CHealthLineProfile* line : {&red, &green, &back}) {
        // Uniformity reads whiteShaded, so every profile gets its relative response before the
        // rule runs.
        line->whiteShaded = CHealthRules::RelativeResponse(line->whiteRaw, line->blackRaw);
    }
    const std::vector<CHealthLineProfile> lines{red, green, back};

    // On the front, the dead column in green outweighs the sound red line, so both that colour and
    // that column are named.
    const CHealthAttribute front = CHealthRules::Uniformity("front", lines);
    EXPECT_EQ(front.state, HealthState::kService);
    EXPECT_EQ(front.colour, "green");
    EXPECT_NE(front.valueText.find("column 123"), std::string::npos) << front.valueText;
    EXPECT_NE(front.advice.find("column 123"), std::string::npos) << front.advice;

    const CHealthAttribute weak = CHealthRules::Uniformity("back", lines);
    EXPECT_EQ(weak.state, HealthState::kWatch);
    EXPECT_NEAR(*weak.value, 70.0, 0.5);
    EXPECT_NE(weak.valueText.find("column 250"), std::string::npos) << weak.valueText;

    // Red is a front line, so the back has nothing to judge.
    EXPECT_EQ(CHealthRules::Uniformity("back", {red}).state, HealthState::kUnknown);
}

TEST(CHealthRules, ErrorLogIsCountedByCodeMostFrequentFirstWithItsNewest) {
    // Newest first, as the scanner returns them; empty slots are no records.
    const std::vector<std::string> times{"2026/12/01", "2026/11/20", "2026/11/02",
                                         "",           "2026/10/01", "2026/09/09"};
    // The empty fourth slot is skipped. J001 occurs three times, and its newest time is 2026/11/20
    // because the list runs newest first.
    const std::vector<std::string> codes{"E020", "J001", "J001", "", "0e86", "J001"};
    const auto counted = CHealthRules::ErrorCodes(times, codes);
    ASSERT_EQ(counted.size(), 3u);
    EXPECT_EQ(counted[0].code, "J001");
    EXPECT_EQ(counted[0].count, 3);
    EXPECT_EQ(counted[0].newestTime, "2026/11/20");
    EXPECT_FALSE(counted[0].hardware);
    EXPECT_EQ(counted[1].code, "E020");
    // E020 and 0e86 occur once each, and E020 ranks above 0e86 here.
    EXPECT_EQ(counted[2].code, "0e86");
    EXPECT_TRUE(counted[2].hardware);

    // Three codes give four attributes, with the total of five records first. J001's three
    // occurrences stay healthy, while 0e86 in the last place calls for service.
    const auto attributes = CHealthRules::ErrorAttributes(counted);
    ASSERT_EQ(attributes.size(), 4u);
    EXPECT_EQ(attributes[0].key, "errors.total");
    EXPECT_EQ(*attributes[0].value, 5);
    EXPECT_EQ(attributes[1].state, HealthState::kHealthy);
    EXPECT_EQ(attributes[3].state, HealthState::kService);

    // kErrorWatchCount repeats of one code put it in watch. With no times at all, the codes are
    // still counted.
    const std::vector<std::string> many(CHealthRules::kErrorWatchCount, "J002");
    const auto recurring = CHealthRules::ErrorAttributes(CHealthRules::ErrorCodes({}, many));
    EXPECT_EQ(recurring[1].state, HealthState::kWatch);
}

TEST(CHealthRules, ServiceIntervalsComeFromTheSectionTheSiteWrites) {
    const CIniFile ini = CIniFile::Parse(
        "[Scanner]\nRollers=1\n[Health Service Intervals]\n"
        "Rollers = 200000\nPad=100000\n; a comment\nlamp=ninety\nrollers=5\nEmpty=\n");
    // The section name matches regardless of case, and only keys in that section count, so the
    // Rollers key under [Scanner] is ignored.
    const auto attributes = CHealthRules::ServiceIntervals(ini, "health service intervals", 185000);
    ASSERT_EQ(attributes.size(), 4u);  // the second "rollers" is the first one's
    EXPECT_EQ(attributes[0].key, "service_interval.Rollers");
    // An interval of 200000 against 185000 sheets is watch, and Pad's 100000 is already passed. A
    // non-number is quoted in the advice, and an empty value is also unknown.
    EXPECT_EQ(attributes[0].state, HealthState::kWatch);
    EXPECT_EQ(attributes[1].key, "service_interval.Pad");
    EXPECT_EQ(attributes[1].state, HealthState::kService);
    EXPECT_EQ(attributes[2].state, HealthState::kUnknown);
    EXPECT_NE(attributes[2].advice.find("\"ninety\""), std::string::npos);
    EXPECT_EQ(attributes[3].state, HealthState::kUnknown);

    // An empty INI yields no attributes.
    EXPECT_TRUE(CHealthRules::ServiceIntervals(CIniFile(), "Health Service Intervals", 1).empty());
}

TEST(CHealthRules, RegistersScaleAndFirmwareAgainstTheirLimits) {
    // On a 0 to 255 range, a gain of 0 calls for service, 20 is watch and 128 is healthy.
    EXPECT_EQ(CHealthRules::Register("g", "gain", "front", "red", 0, 0, 255).state,
              HealthState::kService);
    EXPECT_EQ(CHealthRules::Register("g", "gain", "front", "red", 20, 0, 255).state,
              HealthState::kWatch);
    EXPECT_EQ(CHealthRules::Register("g", "gain", "front", "red", 128, 0, 255).state,
              HealthState::kHealthy);
    // An offset at its lowest is where a sound unit's adjustment leaves it.
    EXPECT_EQ(CHealthRules::Register("o", "offset", "front", "red", 10, 10, 255, false).state,
              HealthState::kHealthy);
    // With the last argument false, the lowest value is healthy and the highest, 255, calls for
    // service.
    EXPECT_EQ(CHealthRules::Register("o", "offset", "front", "red", 255, 10, 255, false).state,
              HealthState::kService);

    // A registration of -85 against a limit of 100 is watch, and 101, past the limit, calls for
    // service.
    EXPECT_EQ(CHealthRules::Registration("r", "registration on value", -85, 100).state,
              HealthState::kWatch);
    EXPECT_EQ(CHealthRules::Registration("r", "registration on value", 101, 100).state,
              HealthState::kService);
    // 32768 is a healthy rate. Against it, 33817 - 32768 = 1049, and 1049 / 32768 is about 3.2 %,
    // above the limit of 3.
    EXPECT_EQ(CHealthRules::ScaleRate("s", "scale rate", 32768, 3).state, HealthState::kHealthy);
    // 3.2 % long: beyond what the adjustment accepts.
    EXPECT_EQ(CHealthRules::ScaleRate("s", "scale rate", 33817, 3).state, HealthState::kService);

    EXPECT_EQ(CHealthRules::Firmware("MAIN", "1.20", "1.20").state, HealthState::kHealthy);
    EXPECT_EQ(CHealthRules::Firmware("MAIN", "1.19", "1.20").state, HealthState::kWatch);
    // An empty expected version leaves nothing to compare with, so the result is healthy and the
    // limit reads "not set".
    const CHealthAttribute unset = CHealthRules::Firmware("MAIN", "1.19", "");
    EXPECT_EQ(unset.state, HealthState::kHealthy);
    EXPECT_EQ(unset.limitText, "not set");
}

}  // namespace
