/*
 * Drives the tool's health command against simulated scanners drawn from seeds 300 to 319, and
 * checks what it reports in JSON and text. Most tests first run adjust sensors-all so the LED
 * drives have values. They then plant one fault (lamp wear, a dead column band or an error
 * history) and expect only that attribute to leave the healthy state, with exit status 1 where the
 * verdict is not healthy. The wear test uses the light model of the same drawn unit to aim its
 * planted wear at a chosen LED drive.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>

#include "cli/CtlRunner.h"
#include "sim/CSimConfig.h"
#include "sim/CSimLightModel.h"
#include "sim/CSimPopulation.h"

namespace {

using nlohmann::json;

constexpr std::uint64_t kHealthFirstSeed = 300;
constexpr int kHealthUnits = 20;

// Starts from the unit's seed alone; update copies each top-level key of extra over it, so extra
// could also replace unitSeed.
std::string HealthUnitConfig(std::uint64_t seed, const json& extra = json::object()) {
    json config = {{"unitSeed", seed}};
    config.update(extra);
    return config.dump();
}

// What the simulated scanner keeps, file by file. leds.json records when the lamps were last
// lit, as the lamps' warmth follows it; a reference read lights them, as any read would.
std::map<std::string, std::string> HealthKeptState(const std::filesystem::path& folder) {
    // Keys are paths relative to the folder, so a snapshot from before a run equals one from after
    // only if the same files hold the same bytes.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == "leds.json") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        files[std::filesystem::relative(entry.path(), folder).string()] = {
            std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    return files;
}

void ReconfigureHealthUnit(const CtlSimScanner& sim, const std::string& configJson) {
    // Truncates and rewrites the whole configuration, so nothing of the earlier one carries over;
    // the temporary stream is closed at the end of the statement, before any later run.
    std::ofstream(sim.Folder() / "sim.json", std::ios::trunc) << configJson;
}

// Returns the first attribute with that key as a pointer into report, so it is only valid while
// report lives; nullptr when none matches.
const json* HealthAttributeOf(const json& report, const std::string& key) {
    for (const json& a : report["attributes"]) {
        if (a["key"] == key) {
            return &a;
        }
    }
    return nullptr;
}

// Lists each attribute that is not healthy as key=state, for failure messages and for counting how
// many attributes a planted fault moved.
std::vector<std::string> NotHealthyKeys(const json& report) {
    std::vector<std::string> keys;
    for (const json& a : report["attributes"]) {
        if (a["state"] != "healthy") {
            keys.push_back(a["key"].get<std::string>() + "=" + a["state"].get<std::string>());
        }
    }
    return keys;
}

json RunHealth(const CtlSimScanner& sim, int expectedStatus) {
    // The report is returned even when the status check fails, so the later checks still run.
    const CtlRun run = sim.Run({"--json", "health"});
    EXPECT_EQ(run.status, expectedStatus) << run.err << run.out;
    return run.Json();
}

int FrontRedDrive(const json& report) {
    // Takes the first LED entry that is both front and red; if there is none, the test is marked
    // failed but goes on with drive 0.
    for (const json& led : report["leds"]) {
        if (led["side"] == "front" && led["colour"] == "red") {
            return led["drive"].get<int>();
        }
    }
    ADD_FAILURE() << "no front red LED in the report";
    return 0;
}

// The front red lamp's light curve of a drawn unit: the simulator's own physics.
CSimLightModel FrontRedLightModel(std::uint64_t seed) {
    CSimConfig config;
    CSimPopulation::DrawUnit(seed, config);
    return CSimLightModel(config.imaging.optics[0]);
}

TEST(CtlHealth, FreshUnitsAreHealthyAndTheReportChangesNothingTheScannerKeeps) {
    for (std::uint64_t seed = kHealthFirstSeed; seed < kHealthFirstSeed + kHealthUnits; ++seed) {
        SCOPED_TRACE("unit " + std::to_string(seed));
        CtlSimScanner sim(HealthUnitConfig(seed));
        // The adjustment runs first so the report has measured LED values to judge; a unit never
        // adjusted is reported unknown instead.
        const CtlRun adjust = sim.Run({"--quiet", "adjust", "sensors-all"});
        ASSERT_EQ(adjust.status, 0) << adjust.err;
        // The snapshot is taken after the adjustment, so only what the health run itself writes
        // would show as a change.
        const auto before = HealthKeptState(sim.Folder() / "state");
        const json report = RunHealth(sim, 0);
        EXPECT_EQ(report["verdict"], "healthy") << testing::PrintToString(NotHealthyKeys(report));
        // ledWearPer100k takes three values for each of front and back, and the report is expected
        // to list all six LEDs.
        EXPECT_EQ(report["leds"].size(), 6u);
        EXPECT_FALSE(report["lines"].empty());
        EXPECT_EQ(HealthKeptState(sim.Folder() / "state"), before);
    }
}

TEST(CtlHealth, AWornLampIsFoundOnThatLedAlone) {
    constexpr int kSheets = 400000;
    // In integer arithmetic kWanted is 8191 * 95 / 100 = 7781, and the threshold below, 8191 * 88
    // / 100, is 7208.
    constexpr int kWanted = 8191 * 95 / 100;
    for (std::uint64_t seed = kHealthFirstSeed; seed < kHealthFirstSeed + kHealthUnits; ++seed) {
        SCOPED_TRACE("unit " + std::to_string(seed));
        int freshDrive = 0;
        {
            CtlSimScanner fresh(HealthUnitConfig(seed));
            ASSERT_EQ(fresh.Run({"--quiet", "adjust", "sensors-all"}).status, 0);
            freshDrive = FrontRedDrive(RunHealth(fresh, 0));
        }
        // The lamp worn so far that the LED loop needs nearly its highest drive; the other
        // lamps keep their light. The loop settles anywhere within its tolerance of the
        // target, which moves a drive this far up its curve by several per cent: the share
        // of light left is corrected by what the loop then needed, a few times at most.
        const CSimLightModel model = FrontRedLightModel(seed);
        // share is the light the fresh drive gives, as a fraction of the light at kWanted: the
        // part of the lamp's light that wear must leave for the loop to need kWanted.
        double share = model.LedLight(0, freshDrive) / model.LedLight(0, kWanted);
        std::unique_ptr<CtlSimScanner> worn;
        int drive = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            // kSheets spans four lots of 100,000 sheets, so the wear adds up to 1 - share; for a
            // share of 0.6 this is 0.1 per 100,000.
            const double wear = (1.0 - share) * 100000.0 / kSheets;
            // Only the first front LED wears; the back LEDs get zero wear explicitly, and counter
            // "4" is set to kSheets.
            worn = std::make_unique<CtlSimScanner>(
                HealthUnitConfig(seed, {{"counters", {{"4", kSheets}}},
                                        {"imaging",
                                         {{"front", {{"ledWearPer100k", {wear, 0, 0}}}},
                                          {"back", {{"ledWearPer100k", {0, 0, 0}}}}}}}));
            if (worn->Run({"--quiet", "adjust", "sensors-all"}).status != 0) {
                share *= 1.01;  // beyond reach: a little less worn
                continue;
            }
            drive = FrontRedDrive(worn->Run({"--json", "health"}).Json());
            if (drive >= 8191 * 88 / 100) {
                break;
            }
            // When the loop settled below the threshold, share is scaled by the light at the
            // reached drive over the light at kWanted before the next attempt.
            share *= model.LedLight(0, drive) / model.LedLight(0, kWanted);
        }
        // Five attempts at most; if none reaches 7208, this unit's test stops here.
        ASSERT_GE(drive, 8191 * 88 / 100) << "the planted wear did not take the drive up";
        const json report = RunHealth(*worn, 1);
        const std::vector<std::string> notHealthy = NotHealthyKeys(report);
        // Exactly one attribute may leave healthy: the worn lamp alone, and only to watch or
        // service.
        ASSERT_EQ(notHealthy.size(), 1u) << testing::PrintToString(notHealthy);
        EXPECT_TRUE(notHealthy[0] == "led_headroom.front.red=watch" ||
                    notHealthy[0] == "led_headroom.front.red=service")
            << notHealthy[0];
        EXPECT_NE(report["verdict"], "healthy");
    }
}

TEST(CtlHealth, ADeadPixelIsNamedByItsColumnAndAnErrorHistoryIsCountedByCode) {
    for (std::uint64_t seed = kHealthFirstSeed; seed < kHealthFirstSeed + kHealthUnits; ++seed) {
        SCOPED_TRACE("unit " + std::to_string(seed));
        // Even seeds put the dead band on the front and odd ones on the back; mm steps by 17.5
        // from 20 to 177.5. Seed 300 gives the front at 20 mm.
        const std::string side = seed % 2 == 0 ? "front" : "back";
        const double mm = 20.0 + static_cast<double>(seed % 10) * 17.5;
        // The error history: a paper jam code a few times, a cover code, and on every third
        // unit a hardware error.
        const int jams = static_cast<int>(seed % 4) + 1;
        json log = json::array();
        for (int i = 0; i < jams; ++i) {
            log.push_back(
                {{"time", "2026-11-0" + std::to_string(i + 1) + " 10:00:00"}, {"code", "J001"}});
        }
        log.push_back({{"code", "E020"}});
        const bool hardware = seed % 3 == 0;
        if (hardware) {
            log.push_back({{"code", "0E30"}});
        }
        CtlSimScanner sim(HealthUnitConfig(seed, {{"errorLog", log}}));
        ASSERT_EQ(sim.Run({"--quiet", "adjust", "sensors-all"}).status, 0);
        // The pixel dies after the adjustment, as one does in service.
        ReconfigureHealthUnit(sim, HealthUnitConfig(seed, {{"imaging",
                                                            {{"defects",
                                                              {{"columns",
                                                                {{{"side", side},
                                                                  {"fromMm", mm},
                                                                  {"toMm", mm + 0.1},
                                                                  {"dead", true}}}}}}}}}));
        const json report = RunHealth(sim, 1);

        const json* uniformity = HealthAttributeOf(report, "uniformity." + side);
        ASSERT_NE(uniformity, nullptr);
        EXPECT_EQ((*uniformity)["state"], "service");
        std::smatch column;
        const std::string text = (*uniformity)["value_text"];
        ASSERT_TRUE(std::regex_search(text, column, std::regex("at column ([0-9]+)"))) << text;
        // Converts millimetres to columns at 300 per inch, with 25.4 mm per inch: 20 mm gives
        // about 236.2, checked to within 2 columns.
        const double expected = mm * 300 / 25.4;
        EXPECT_NEAR(std::stod(column[1]), expected, 2.0) << text;
        EXPECT_NE((*uniformity)["advice"].get<std::string>().find("column " + column[1].str()),
                  std::string::npos);
        // The side without the band must stay healthy, so the fault is pinned to one side.
        const json* other = HealthAttributeOf(
            report, std::string("uniformity.") + (side == "front" ? "back" : "front"));
        ASSERT_NE(other, nullptr);
        EXPECT_EQ((*other)["state"], "healthy");

        std::map<std::string, int> counted;
        for (const json& code : report["error_codes"]) {
            counted[code["code"]] = code["count"];
            EXPECT_EQ(code["hardware"], code["code"] == "0E30") << code.dump();
        }
        std::map<std::string, int> planted{{"J001", jams}, {"E020", 1}};
        if (hardware) {
            planted["0E30"] = 1;
        }
        // Each planted code must appear with its count and no other code may appear: for seed 300,
        // J001, E020 and 0E30 once each.
        EXPECT_EQ(counted, planted);
        EXPECT_EQ((*HealthAttributeOf(report, "errors.J001"))["value"], jams);
        // Only the J001 entries carry a time, so the first listed code is expected to be one of
        // them, showing its newest time as written.
        EXPECT_EQ(report["error_codes"][0]["newest_time"].get<std::string>().find("2026"), 0u)
            << report["error_codes"][0].dump();
        if (hardware) {
            EXPECT_EQ((*HealthAttributeOf(report, "errors.0E30"))["state"], "service");
        }
    }
}

TEST(CtlHealth, TextShowsTheVerdictTheTableAndWhatToDo) {
    // A single 0E20 entry is the only fault planted; the text is expected to call it a hardware
    // error under What to do.
    CtlSimScanner sim(HealthUnitConfig(kHealthFirstSeed, {{"errorLog", {{{"code", "0E20"}}}}}));
    ASSERT_EQ(sim.Run({"--quiet", "adjust", "sensors-all"}).status, 0);
    const CtlRun run = sim.Run({"health"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.out, "Health verdict: service needed\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "ATTRIBUTE")) << run.out;
    EXPECT_TRUE(Contains(run.out, "led_headroom.back.green")) << run.out;
    EXPECT_TRUE(Contains(run.out, "What to do:\n  errors.0E20: Hardware error 0E20")) << run.out;

    // Without a key it is refused before the scanner is asked.
    sim.UseKey("");
    const CtlRun refused = sim.Run({"health"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.out.empty());
}

TEST(CtlHealth, AScannerNeverAdjustedIsUnknownWhereItHasNoValues) {
    CtlSimScanner sim(HealthUnitConfig(kHealthFirstSeed));
    // Never adjusted, the unit still exits 0: an unknown attribute does not make the verdict
    // unhealthy.
    const json report = RunHealth(sim, 0);
    const json* leds = HealthAttributeOf(report, "led_headroom");
    ASSERT_NE(leds, nullptr);
    EXPECT_EQ((*leds)["state"], "unknown");
    EXPECT_NE((*leds)["advice"].get<std::string>().find("adjust sensors-all"), std::string::npos);
    EXPECT_EQ(report["verdict"], "healthy");
}

}  // namespace
