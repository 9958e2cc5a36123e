#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Scanner/adjust/CDoubleFeedAdjustment.h"
#include "Scanner/adjust/CEdgeSearch.h"
#include "Scanner/adjust/CScaleRateAdjustment.h"
#include "ScannerFixture.h"
#include "SimUnitPopulation.h"
#include "commands/Commands.h"
#include "commands/IssueCommand.h"
#include "device/CCmdError.h"
#include "scan/CImage.h"
#include "scan/CMessageString.h"

namespace scanner_test {
namespace {

TEST(ScaleRateFormulaTest, RateAndAcceptance) {
    EXPECT_EQ(CScaleRateAdjustment::RateFor(1.0), 32768);
    EXPECT_EQ(CScaleRateAdjustment::RateFor(276.5 / 270.0), 33556);  // 33556.86 truncated
    EXPECT_TRUE(CScaleRateAdjustment::Accepted(276.5 / 270.0, 3));
    EXPECT_FALSE(CScaleRateAdjustment::Accepted(276.5 / 265.0, 3));
    EXPECT_TRUE(CScaleRateAdjustment::Accepted(0.97, 3));
    EXPECT_FALSE(CScaleRateAdjustment::Accepted(0.969, 3));
}

TEST(DoubleFeedFormulaTest, LightStepsAndTargets) {
    const int receive = 107;
    EXPECT_EQ(CDoubleFeedAdjustment::NextLight(10, 110 - receive), 11);
    EXPECT_EQ(CDoubleFeedAdjustment::NextLight(255, 3), 255);
    EXPECT_EQ(CDoubleFeedAdjustment::NextLight(0, -3), 0);
    EXPECT_EQ(CDoubleFeedAdjustment::NextLight(5, -3), 4);
    EXPECT_EQ(CDoubleFeedAdjustment::NextTarget(90, 5, 0), 100);
    EXPECT_EQ(CDoubleFeedAdjustment::NextTarget(100, -3, 1), 97);
    EXPECT_EQ(CDoubleFeedAdjustment::NextTarget(250, 10, 1), 4);  // modulo 256
}

// A unit drawn from its unit number, on the default chart, with its feed planted to move the sheet
// by the given fraction more than nominal.
std::string ScaleUnit(unsigned seed, double feedError) {
    nlohmann::json config;
    config["unitSeed"] = seed;
    config["imaging"]["chart"]["feedScaleError"] = feedError;
    config["operator"] = {{{"at", 0}, {"action", "paperOnTray"}}};
    return config.dump();
}

class ScaleRateOnSimulator : public ScannerOnSimulator {
protected:
    // How far apart the next scan shows the chart's reference marks: from the top of the
    // second printed mark to the bottom of the third, found as runs of lines darker than half
    // the sheet's white in the middle column (the backing is lighter than that).
    double ReferenceMarksApartMm() {
        CScannerCorvid& s = Scanner();
        s.duplex = 1;
        const int k = s.MaxWidth();
        const auto image =
            s.Acquisition().ScanSheet(0, -118, k, s.MaxLength(), 300, 300, true, true);
        std::vector<std::uint8_t> column;
        EXPECT_TRUE(image->ColumnProfile(column, k / 2));
        if (column.size() < 1200) {
            return 0.0;
        }
        const int dark = column[column.size() / 2] / 2;
        std::vector<std::pair<int, int>> marks;  // [first line, line after)
        for (int y = 0; y < static_cast<int>(column.size()); ++y) {
            if (column[static_cast<std::size_t>(y)] >= dark) {
                continue;
            }
            if (marks.empty() || marks.back().second != y) {
                marks.emplace_back(y, y + 1);
            } else {
                marks.back().second = y + 1;
            }
        }
        EXPECT_GE(marks.size(), 3u);
        if (marks.size() < 3) {
            return 0.0;
        }
        return (marks[2].second - marks[1].first) * 25.4 / 300;
    }
    // The reference length the scanner's next scan shows, measured as the adjustment does.
    double MeasuredMm() {
        CScannerCorvid& s = Scanner();
        s.duplex = 1;
        const int k = s.MaxWidth();
        const auto image =
            s.Acquisition().ScanSheet(0, -118, k, s.MaxLength(), 300, 300, true, true);
        std::vector<std::uint8_t> column;
        EXPECT_TRUE(image->ColumnProfile(column, k / 2));
        const CEdgeSearch search;
        const CEdgeSearch::Line line{column.data(), column.size(), 1};
        const int first = search.TopEdge(line, 50, 30, 2);
        const int top = search.TopEdge(line, 50, first + 30, 2);
        const int bottom = search.BottomEdge(line, 50, 30, 2);
        return (static_cast<int>(column.size()) - bottom - top) * 25.4 / 300;
    }
};

TEST_F(ScaleRateOnSimulator, PlantedFeedErrorIsCorrectedOnEveryUnit) {
    for (unsigned seed = 1; seed <= kPopulation; ++seed) {
        const double error = (static_cast<int>(seed % 9) - 4) * 0.003;  // -1.2 % .. +1.2 %
        SCOPED_TRACE("unit " + std::to_string(seed) + ", feed error " + std::to_string(error));
        StartFresh(ScaleUnit(seed, error));
        const auto result = CScaleRateAdjustment(Scanner(), nullptr).Run();
        // The sheet comes out shorter by the feed error: known / measured = 1 + e, to the
        // line the edge searches resolve (0.03 % at 300 dpi).
        EXPECT_NEAR(result.ratio, 1.0 + error, 0.001);
        EXPECT_EQ(result.written, static_cast<std::uint16_t>(result.ratio * 32768));
        EXPECT_EQ(Scanner().ReadScaleRate(), result.written);
        EXPECT_TRUE(Notices(Scanner()).empty());
        // With the rate written the scanner shows the reference length as it is on paper.
        EXPECT_NEAR(MeasuredMm(), 276.5, 276.5 * 0.002);
    }
}

TEST_F(ScaleRateOnSimulator, ErrorBeyondScaleMaxFailsAndLeavesOneHundredPercent) {
    for (const double error : {0.05, -0.045}) {
        SCOPED_TRACE("feed error " + std::to_string(error));
        StartFresh(ScaleUnit(3, error));
        Scanner().WriteScaleRate(30000);
        try {
            CScaleRateAdjustment(Scanner(), nullptr).Run();
            FAIL() << "no error";
        } catch (const CCmdError& error) {
            EXPECT_EQ(error.Text(), "Adjustment failed.");
        }
        EXPECT_EQ(Notices(Scanner()), std::vector<std::string>{"Scale Rate Adjustment Error"});
        EXPECT_EQ(Scanner().ReadScaleRate(), 32768);
    }
}

// The set-up before the chart is picked, as the commands reach the scanner: 100 % first, then
// the scan-mode page, the additional page as its template (even when an earlier adjustment
// left the record's additional-mode flag set), TEST UNIT READY and the pick. The log holds the
// procedure's own lines and nothing else of its own.
TEST_F(ScaleRateOnSimulator, SetUpSendsTheAdditionalPageAsItsTemplate) {
    StartFresh(ScaleUnit(5, 0.0));
    Scanner().additionalModeFlag = 1;
    std::string log;
    Scanner().SetLogWriter([&log](const std::string& line) { log += line; });
    sim_->ClearCommandLog();
    CScaleRateAdjustment(Scanner(), nullptr).Run();

    std::vector<std::string> setUp;
    for (const SimLogEntry& entry : sim_->CommandLog()) {
        const auto& c = entry.cdb;
        char key[16];
        if (c[0] == 0xFF) {
            std::snprintf(key, sizeof key, "FF/%02X", c[2]);
        } else if (c[0] == 0xD6 && entry.dataOut.size() > 6) {
            std::snprintf(key, sizeof key, "D6/%02X:%d", entry.dataOut[4], entry.dataOut[6]);
        } else {
            std::snprintf(key, sizeof key, "%02X", c[0]);
        }
        setUp.push_back(key);
        if (c[0] == 0x31) {  // OBJECT POSITION: the sheet is picked
            break;
        }
    }
    // The service user data page (READ and WRITE) is changed at once after the rate.
    const std::vector<std::string> expected = {"FF/44",   "28", "2A", "D6/32:2",
                                               "D6/30:0", "00", "31"};
    EXPECT_EQ(setUp, expected);
    EXPECT_EQ(log.rfind("Scale Rate Adjustment\r\n", 0), 0u);
    EXPECT_EQ(log.find("Scale Rate Adjustment:"), std::string::npos);
    EXPECT_NE(log.find("Saving Scale Rate Data...\n"), std::string::npos);
}

// The adjustment window's order: the full registration, then the scale rate. The
// registration ends the image at the sheet's trailing edge, whatever the unit's trailing
// error was (here from 1 mm short of the edge to 4 mm past it); the scale rate must still
// measure its reference marks, and the next scan then shows them the chart's 276.5 mm apart.
TEST_F(ScaleRateOnSimulator, ScaleRateAfterAFullRegistrationOnEveryUnit) {
    for (unsigned seed = 1; seed <= kPopulation; ++seed) {
        const double error = (static_cast<int>(seed % 9) - 4) * 0.003;  // -1.2 % .. +1.2 %
        const double trailingMm = static_cast<int>(seed % 6) - 1.0;     // -1 .. 4 mm
        SCOPED_TRACE("unit " + std::to_string(seed) + ", feed error " + std::to_string(error) +
                     ", trailing error " + std::to_string(trailingMm) + " mm");
        nlohmann::json config = nlohmann::json::parse(ScaleUnit(seed, error));
        config["imaging"]["chart"]["bottomErrorMm"] = trailingMm;
        StartFresh(config.dump());
        Scanner().RegistrationAdjustment();
        CScaleRateAdjustment::Result result;
        ASSERT_NO_THROW(result = CScaleRateAdjustment(Scanner(), nullptr).Run());
        EXPECT_NEAR(result.ratio, 1.0 + error, 0.001);
        EXPECT_EQ(Scanner().ReadScaleRate(), result.written);
        EXPECT_NEAR(ReferenceMarksApartMm(), 276.5, 276.5 * 0.002);
    }
}

class DoubleFeedOnSimulator : public ScannerOnSimulator {
protected:
    // Paper on the tray; short sheets on a fast path keep the scans that pass them small,
    // since the adjustment never looks at their images.
    static nlohmann::json ShortSheets() {
        return {{"imaging", {{"chart", {{"lengthMm", 60}, {"front", nlohmann::json::array()}}}}},
                {"paperPath", {{"speedMmPerS", 2000}}},
                {"operator", {{{"at", 0}, {"action", "paperOnTray"}}}}};
    }
    void StartUnit(unsigned seed, int coefficientBase, int readingAtZero) {
        nlohmann::json config = UnitConfig(seed);
        config.merge_patch(ShortSheets());
        config["dfd"] = {{"readingAtZero", readingAtZero},
                         {"readingPerStep", 1.0},
                         {"detectionValue", 96},
                         {"coefficientBase", coefficientBase}};
        StartWith(config);
    }
    // A whole unit drawn from its unit number, its double-feed sensor included.
    void StartDrawnUnit(unsigned seed) {
        nlohmann::json config = ShortSheets();
        config["unitSeed"] = seed;
        StartWith(config);
    }
    void StartWith(const nlohmann::json& config) {
        StartFresh(config.dump());
        Scanner().SetLogWriter([this](const std::string& line) { log_ += line; });
    }
    std::string log_;
};

TEST_F(DoubleFeedOnSimulator, LightSearchAndTargetLoopConvergeOnUnitsThatDiffer) {
    // Drawn units differ in the sensor's reading at each light value and in how the
    // coefficient answers the target, so the search stops at different light values and the
    // loop needs different numbers of sheets.
    std::set<int> lights;
    std::set<int> sheets;
    for (unsigned seed = 1; seed <= kPopulation; ++seed) {
        SCOPED_TRACE("unit " + std::to_string(seed));
        StartDrawnUnit(seed);
        const auto result = CDoubleFeedAdjustment(Scanner()).Run();
        EXPECT_TRUE(result.completed);
        EXPECT_TRUE(Notices(Scanner()).empty());
        EXPECT_NEAR(result.coefficient, 107, 2);
        EXPECT_GE(result.lightValue, 0);
        // Each sheet passes through the registration routine, which logs its own line; the
        // adjustment itself adds nothing to the service log.
        EXPECT_NE(log_.find("DFD Adjustment\r\n"), std::string::npos);
        EXPECT_EQ(log_.find("DFD light value"), std::string::npos);
        EXPECT_EQ(log_.find("DFD target"), std::string::npos);
        // The page written last stays in the scanner with the target that met it.
        CMsgBuffer page(64);
        commands::IssueIn(Scanner(), commands::ReadDoubleFeedValues(), page);
        EXPECT_EQ(page[2] * 256 + page[3], 107 * 150);
        EXPECT_EQ(page[4] * 256 + page[5], 100);
        EXPECT_EQ(page[6] * 256 + page[7], result.target);
        lights.insert(result.lightValue);
        sheets.insert(result.attempts);
    }
    EXPECT_GT(lights.size(), std::size_t(kPopulation / 2));
    EXPECT_GT(sheets.size(), 1u);
}

TEST_F(DoubleFeedOnSimulator, ACoefficientThatCannotReachItsTargetEndsWithNg) {
    StartUnit(2, 400, 200);
    const auto result = CDoubleFeedAdjustment(Scanner()).Run();
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.attempts, 4);
    EXPECT_EQ(Notices(Scanner()),
              std::vector<std::string>{"NG   " + std::to_string(result.coefficient)});
}

TEST_F(DoubleFeedOnSimulator, NoPaperAndALightThatNeverMeetsItsTarget) {
    StartUnit(3, 203, 200);
    sim_->SetPaperOnTray(false);
    EXPECT_FALSE(CDoubleFeedAdjustment(Scanner()).Run().completed);
    EXPECT_EQ(Notices(Scanner()), std::vector<std::string>{"Not Paper"});

    StartUnit(3, 203, 50);  // 50 - L never comes near 107
    EXPECT_FALSE(CDoubleFeedAdjustment(Scanner()).Run().completed);
    EXPECT_EQ(Notices(Scanner()), std::vector<std::string>{"DFD Adjustment Fault."});
}

// A motor command that fails is dropped, as the actuators drop it: a failed stop leaves the
// waits to finish as they would, and a pick motor that never starts ends the sheet wait with
// its time-out message; no command error leaves the adjustment.
TEST_F(DoubleFeedOnSimulator, AFailedMotorCommandIsRiddenOut) {
    struct Case {
        const char* name;
        const char* command;
        int use;
        bool completes;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"pick motor stop in the sheet wait", "FF/5E", 2, true, {}},
        {"main motor stop in the sheet wait", "FF/50", 2, true, {}},
        {"pick motor start in the sheet wait",
         "FF/5E",
         1,
         false,
         {"Not Paper or Jam Error or Too Short."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json config = ShortSheets();
        config["unitSeed"] = 1;
        config["faults"] = {
            {{"kind", "sense"}, {"command", c.command}, {"use", c.use}, {"sense", {4, "44", 0}}}};
        StartWith(config);
        CDoubleFeedAdjustment::Result result;
        EXPECT_NO_THROW(result = CDoubleFeedAdjustment(Scanner()).Run());
        EXPECT_EQ(result.completed, c.completes);
        EXPECT_EQ(Notices(Scanner()), c.notices);
    }
}

// The paper waits drive the motors through the actuators: the sheet wait starts the pickup
// motor before the main motor, the pass wait the main motor first and the pickup motor with
// control bit A; every stop stops the main motor first. When the adjustment ends the pickup
// motor's actuator sends its stop once more; the feed sensor adjustment moves no motor.
TEST_F(DoubleFeedOnSimulator, TheWaitsStartAndStopTheMotorsInTheirOrder) {
    const auto motorCommands = [this] {
        std::vector<std::string> sent;
        for (const SimLogEntry& entry : sim_->CommandLog()) {
            if (entry.cdb.size() == 10 && entry.cdb[0] == 0xFF &&
                (entry.cdb[2] == 0x50 || entry.cdb[2] == 0x5E)) {
                char text[16];
                std::snprintf(text, sizeof text, "%02X:%02X%02X%02X", entry.cdb[2],
                              entry.dataOut.at(0), entry.dataOut.at(1), entry.dataOut.at(2));
                sent.push_back(text);
            }
        }
        sim_->ClearCommandLog();
        return sent;
    };
    StartDrawnUnit(1);
    sim_->ClearCommandLog();
    ASSERT_TRUE(CDoubleFeedAdjustment(Scanner()).Run().completed);
    const std::vector<std::string> sent = motorCommands();
    const std::vector<std::string> waits = {
        "5E:00C801", "50:00C801", "50:000000", "5E:000000",   // sheet wait
        "50:00C801", "5E:00C803", "50:000000", "5E:000000"};  // pass wait
    ASSERT_GE(sent.size(), waits.size() + 1);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + waits.size()), waits);
    EXPECT_EQ(sent.back(), "5E:000000");

    CDoubleFeedAdjustment(Scanner()).FeedSensorAdjustment();
    EXPECT_TRUE(motorCommands().empty());
}

TEST_F(DoubleFeedOnSimulator, FeedSensorReferenceIsTheAverageOfTenReadings) {
    StartUnit(4, 203, 200);
    const int value = CDoubleFeedAdjustment(Scanner()).FeedSensorAdjustment();
    EXPECT_GE(value, 0);
    EXPECT_NE(log_.find("Reference AD Data ----->\n"), std::string::npos);
    EXPECT_NE(log_.find(" Set Initial Data----->\t" + std::to_string(value) + "\n"),
              std::string::npos);
}

}  // namespace
}  // namespace scanner_test
