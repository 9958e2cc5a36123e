#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "Scanner/ScannerFixture.h"
#include "Scanner/SimUnitPopulation.h"
#include "qa/CCmosCheckProcedure.h"
#include "qa/CFinalVerdict.h"
#include "qa/CFirmwareVersionCheckProcedure.h"
#include "qa/CSensorCheckProcedure.h"
#include "qa/CheckSimSupport.h"

namespace {

using check_test::KeepingSink;
using nlohmann::json;

class ChecksOnSimulator : public scanner_test::ScannerOnSimulator {
protected:
    void StartUnit(json config) {
        // Every command takes a few simulated milliseconds, as on the real scanner, so that
        // polling loops see time pass.
        config["commandLatencyMs"] = 5;
        Start(config.dump());
        std::ofstream(ini) << iniText;
    }
    long long Now() const { return clock_->Now().count(); }
    CCheckProcedure::Context Context() { return {results, sink, CToolIniFile(ini), waitClock_}; }

    std::string iniText =
        "[Sensor Check]\nWaitTime=10\n[CMOS Check]\nWaitTime=10\n"
        "[Firmware Version Check]\nWaitTime=10\n";
    std::filesystem::path ini = folder_.Path() / "tool.ini";
    CResultSet results;
    KeepingSink sink;
};

TEST_F(ChecksOnSimulator, TheSensorCheckPassesWhenEveryInputIsReleasedThenOperated) {
    for (unsigned seed : {3u, 11u, 29u}) {
        json config;
        config["unitSeed"] = seed;
        // The operator's times count on the simulated clock, which goes on across units.
        config["operator"] = check_test::OperatesEveryInput(Now() + 1500, 700);
        config["commandLatencyMs"] = 5;
        StartFresh(config.dump());
        std::ofstream(ini) << iniText;
        results.Clear();
        CSensorCheckProcedure check(Context(), Scanner());
        EXPECT_EQ(check.RunOnThisThread(), 0) << "unit " << seed;
        EXPECT_EQ(results.Text(), "Sensor Check.result=OK\n");
        const auto items = check.LineItems();
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[0].name, "Sensor Check.Sensor Off check");
        EXPECT_EQ(items[1].name, "Sensor Check.Sensor ON check");
        EXPECT_EQ(items[1].value, "FA000007");
        EXPECT_EQ(items[2].outcome, "OK");
        EXPECT_EQ(check.ShownState(), 0u);
        ASSERT_FALSE(sink.texts.empty());
        EXPECT_EQ(sink.texts.back(), "Sensor Check II\r\nCompleted.\r\n");
    }
}

TEST_F(ChecksOnSimulator, TheSensorCheckTimesOutOnAHeldOrBouncingInput) {
    struct Case {
        const char* what;
        json operatorSteps;
        const char* failedItem;
        const char* detected;  // the watched inputs found in the failed phase
        long long minimumMs;   // simulated time the check must at least have taken
    };
    json bouncing = check_test::OperatesEveryInput(1500, 700, 30);
    // The clock goes on across units; every unit gets the same script from its own start.
    // (The cases below shift it when they start their unit.)
    // The start key closes for 300 ms at a time with short breaks: never long enough.
    for (long long at = 1400; at < 6000; at += 350) {
        bouncing.push_back(
            {{"at", at}, {"action", "pressKey"}, {"key", "start"}, {"duration", 300}});
    }
    const Case cases[] = {
        {"a key held from the start",
         json::array({{{"at", 0}, {"action", "pressKey"}, {"key", "stop"}, {"duration", 60000}}}),
         "Sensor Check.Sensor Off check", "7A000007", 3000},
        {"a bouncing key", bouncing, "Sensor Check.Sensor ON check", "BA000007", 3000},
    };
    for (const Case& c : cases) {
        json steps = c.operatorSteps;
        for (json& step : steps) {
            step["at"] = step["at"].get<long long>() + Now();
        }
        StartFresh(json{{"operator", steps}, {"commandLatencyMs", 5}}.dump());
        std::ofstream(ini) << iniText << "PspMotorLoopLimitTime=3\n";
        sink.notices.clear();
        CSensorCheckProcedure check(Context(), Scanner());
        const auto before = waitClock_.Now();
        EXPECT_EQ(check.RunOnThisThread(), -1) << c.what;
        EXPECT_GE(waitClock_.Now() - before, std::chrono::milliseconds(c.minimumMs)) << c.what;
        EXPECT_EQ(sink.notices, std::vector<std::string>{"Sensor Check Time Out!"}) << c.what;
        EXPECT_EQ(results.LookUp("Sensor Check"), "NG") << c.what;
        const auto items = check.LineItems();
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items[items.size() - 2].name, c.failedItem) << c.what;
        EXPECT_EQ(items[items.size() - 2].outcome, "NG") << c.what;
        EXPECT_EQ(items[items.size() - 2].value, c.detected) << c.what;
    }
}

TEST_F(ChecksOnSimulator, AStopRequestEndsTheSensorCheckAtTheNextPoll) {
    StartUnit(json::object());
    CSensorCheckProcedure check(Context(), Scanner());
    check.Start();
    while (check.Phase() == 0 && check.Running()) {
        std::this_thread::yield();
    }
    check.RequestStop();
    check.Wait();
    EXPECT_EQ(check.LastResult(), -1);
    EXPECT_EQ(results.LookUp("Sensor Check"), "NG");
}

}  // namespace

namespace {

TEST_F(ChecksOnSimulator, TheCmosCheckPassesOnDrawnUnitsAndWritesItsDataFile) {
    for (unsigned seed : {4u, 17u, 23u}) {
        StartFresh(json{{"unitSeed", seed}, {"commandLatencyMs", 5}}.dump());
        std::ofstream(ini) << iniText;
        results.Clear();
        Scanner().SetVerboseLog(seed == 4u);
        // The temporary folder may be shared: a link planted under a data file's name is
        // neither followed nor emptied.
        Scanner().Acquisition().SetTempFolder(ini.parent_path());
        const auto victim = ini.parent_path() / "victim.txt";
        std::ofstream(victim) << "keep me";
        CCmosCheckProcedure planted(Context(), Scanner());
        std::filesystem::remove(planted.DataFilePath(0));
        std::filesystem::create_symlink(victim, planted.DataFilePath(0));
        std::string log;
        Scanner().SetLogWriter([&log](const std::string& line) { log += line; });
        CCmosCheckProcedure check(Context(), Scanner());
        EXPECT_EQ(check.RunOnThisThread(), 0) << "unit " << seed << "\n" << results.Text();
        EXPECT_EQ(results.Text(), "CMOS Check.result=OK\n");
        EXPECT_EQ(sink.texts.back(), "CMOS Check\r\nCompleted.\r\n");
        EXPECT_NE(log.find("Front Blue LED Response test - Front Blue data : "), std::string::npos);
        const auto items = check.LineItems();
        ASSERT_EQ(items.size(), 10u);
        EXPECT_EQ(items[0].name, "CMOS Check.Front Red LED Response test - Front Red data");
        EXPECT_EQ(items[0].high, std::to_string(Scanner().MaxWidth() * 5 / 100));
        if (seed == 4u) {
            // One line of titles, then one line of six values per pixel, with CR LF.
            std::ifstream file(check.DataFilePath(2), std::ios::binary);
            std::string line;
            ASSERT_TRUE(std::getline(file, line));
            EXPECT_EQ(line,
                      "Front Red\tBack Red\tFront Green\tBack Green\tFront Blue\tBack Blue\r");
            std::size_t rows = 0;
            while (std::getline(file, line)) {
                ++rows;
                ASSERT_EQ(std::count(line.begin(), line.end(), '\t'), 5) << line;
                ASSERT_TRUE(line.ends_with("\r"));
            }
            EXPECT_TRUE(items[0].value.ends_with(" / " + std::to_string(rows))) << items[0].value;
        }
        EXPECT_TRUE(std::filesystem::is_symlink(check.DataFilePath(0)));
        std::ifstream kept(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
        std::filesystem::remove(check.DataFilePath(0));
    }
}

// One dead front LED makes every colour fail: the quick adjustment before the test aims
// every colour at what the weakest reaches. The check's own NG takes its item entries with it,
// yet the result set keeps what failed, and the light of each LED alone names the one to
// change, while a fault of the sensor itself names none.
TEST_F(ChecksOnSimulator, AFailedCmosCheckKeepsItsFailedItemsAndNamesTheLedToChange) {
    struct Case {
        const char* label;
        json defects;
        const char* ledToChange;  // the only "<colour> LED alone" NG; empty: none
    };
    const auto led = [](const char* colour, double factor) {
        return json{
            {"leds", json::array({{{"side", "front"}, {"colour", colour}, {"factor", factor}}})}};
    };
    const Case cases[] = {
        {"dead red", led("red", 0.0), "Front Red"},
        {"dead green", led("green", 0.0), "Front Green"},
        {"dead blue", led("blue", 0.0), "Front Blue"},
        {"weak red", led("red", 0.3), "Front Red"},
        {"disconnected segment",
         json{{"disconnectedSegments", json::array({{{"side", "front"}, {"segment", 2}}})}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        json config{{"unitSeed", 8}, {"commandLatencyMs", 5}};
        config["imaging"]["defects"] = c.defects;
        StartFresh(config.dump());
        std::ofstream(ini) << iniText;
        results.Clear();
        CCmosCheckProcedure check(Context(), Scanner());
        EXPECT_EQ(check.RunOnThisThread(), -1);
        EXPECT_EQ(results.Text(), "CMOS Check.result=NG\n");
        EXPECT_FALSE(results.AllPass());

        const std::vector<CLineResultItem> failures = results.Failures();
        std::vector<std::string> ledsNamed;
        bool responseTestFailed = false;
        for (const CLineResultItem& failure : failures) {
            EXPECT_EQ(failure.outcome, "NG");
            if (failure.name.ends_with(" LED alone")) {
                ledsNamed.push_back(failure.name);
                EXPECT_TRUE(failure.value.ends_with(" per drive step")) << failure.value;
                EXPECT_FALSE(failure.low.empty());
                EXPECT_LT(std::stod(failure.value), std::stod(failure.low));
            } else {
                // "<NG pixels> / <pixels>" with the most NG pixels allowed.
                EXPECT_NE(failure.value.find(" / "), std::string::npos) << failure.value;
                EXPECT_EQ(failure.high, std::to_string(Scanner().MaxWidth() * 5 / 100));
                responseTestFailed = true;
            }
        }
        EXPECT_TRUE(responseTestFailed);
        if (*c.ledToChange == '\0') {
            EXPECT_TRUE(ledsNamed.empty()) << ledsNamed.front();
        } else {
            EXPECT_EQ(ledsNamed, std::vector<std::string>{
                                     "CMOS Check." + std::string(c.ledToChange) + " LED alone"});
            // The dead or weak colour's own plane fails its response test.
            const std::string own = std::string("CMOS Check.") + c.ledToChange +
                                    " LED Response test - " + c.ledToChange + " data";
            EXPECT_TRUE(std::any_of(failures.begin(), failures.end(),
                                    [&](const CLineResultItem& f) { return f.name == own; }));
        }
        // The line record has the same: every failure, and the check's own NG last.
        const auto items = check.LineItems();
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.back().name, "CMOS Check");
        EXPECT_EQ(items.back().outcome, "NG");
        for (const CLineResultItem& failure : failures) {
            EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const CLineResultItem& i) {
                return i.name == failure.name && i.value == failure.value && i.outcome == "NG";
            })) << failure.name;
        }

        // Running the check again starts without the last run's failures: they are not
        // doubled.
        EXPECT_EQ(check.RunOnThisThread(), -1);
        EXPECT_EQ(results.Failures().size(), failures.size());
    }
}

TEST_F(ChecksOnSimulator, ACommandErrorEndsTheCmosCheckWithItsText) {
    json config{{"commandLatencyMs", 5}};
    config["faults"] =
        json::array({{{"kind", "hardwareError"}, {"command", "1B"}, {"use", 3}, {"code", "0E20"}}});
    StartUnit(config);
    CCmosCheckProcedure check(Context(), Scanner());
    EXPECT_EQ(check.RunOnThisThread(), -1);
    EXPECT_EQ(results.LookUp("CMOS Check"), "NG");
    ASSERT_FALSE(sink.texts.empty());
    EXPECT_TRUE(sink.texts.back().starts_with("CMOS Check\r\n")) << sink.texts.back();
    EXPECT_GT(sink.texts.back().size(), std::string("CMOS Check\r\n\r\n").size());
}

TEST_F(ChecksOnSimulator, TheFirmwareVersionCheckComparesEveryComponentButDfdSub) {
    struct Case {
        const char* expected;
        const char* value;
        const char* report;
    };
    const Case cases[] = {
        {"1.31", "OK",
         "Firmware Version Check\r\nMAIN = 1.31 ............. OK!\r\nFPGA = 1.31 ............. "
         "OK!\r\n"},
        {"1.30", "NG",
         "Firmware Version Check\r\nMAIN = 1.31 ########NG########\r\nFPGA = 1.31 "
         "########NG########\r\n"},
    };
    StartUnit(json{{"components", check_test::ComponentsAt("1.31")}});
    for (const Case& c : cases) {
        CFirmwareVersionCheckProcedure check(Context(), Scanner(), std::string(c.expected));
        EXPECT_EQ(check.RunOnThisThread(), 0);
        EXPECT_EQ(results.LookUp("Firmware Version Check"), c.value);
        EXPECT_EQ(sink.texts.back(), c.report);
        const auto items = check.LineItems();
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[1].name, "Firmware Version Check.FPGA");
        EXPECT_EQ(items[1].low, c.expected);
    }
}

TEST_F(ChecksOnSimulator, TheExpectedVersionComesFromBinToolIniBesideTheExecutable) {
    const auto exe = folder_.Path() / "tool" / "hxd118tool";
    EXPECT_EQ(CFirmwareVersionCheckProcedure::CheckerIniPathBeside(exe),
              folder_.Path() / "tool" / "Bin" / "Tool.ini");
    std::filesystem::create_directories(folder_.Path() / "tool" / "Bin");
    EXPECT_EQ(CFirmwareVersionCheckProcedure::ExpectedFromIni(folder_.Path() / "tool/Bin/Tool.ini"),
              "");
    std::ofstream(folder_.Path() / "tool" / "Bin" / "Tool.ini") << "[MAIN]\nNum=1.20\n";
    EXPECT_EQ(CFirmwareVersionCheckProcedure::ExpectedFromIni(folder_.Path() / "tool/Bin/Tool.ini"),
              "1.20");
}

TEST_F(ChecksOnSimulator, AFailedComponentReadFailsTheFirmwareCheck) {
    json config{{"components", check_test::ComponentsAt("1.31")}};
    config["faults"] = json::array(
        {{{"kind", "sense"}, {"command", "FF/CF"}, {"use", 2}, {"sense", {4, "44", 0}}}});
    StartUnit(config);
    CFirmwareVersionCheckProcedure check(Context(), Scanner(), std::string("1.31"));
    check.RunOnThisThread();
    EXPECT_EQ(sink.notices.size(), 1u);
    EXPECT_EQ(results.LookUp("Firmware Version Check"), "NG");
    EXPECT_EQ(sink.texts.back(), "Firmware Version Check\r\nMAIN = 1.31 ............. OK!\r\n");
}

// The example configurations shipped for the simulator do what their document promises the
// CMOS check: it tests the front LEDs and fails when more than 5 % of a colour's pixels stay
// dark, so a dead front LED and a whole disconnected segment fail, while a dead back LED and a
// few dead columns pass.
TEST_F(ChecksOnSimulator, TheExampleConfigurationsGiveTheCmosVerdictTheirDocumentSays) {
    struct Case {
        const char* example;
        int result;              // 0 OK, -1 NG
        const char* failedItem;  // an item that must be NG; empty when none
    };
    const Case cases[] = {
        {"dead-led.json", -1, "CMOS Check.Front Red LED Response test - Front Red data"},
        {"dead-back-led.json", 0, ""},
        {"disconnected-segment.json", -1, ""},
        {"dead-columns.json", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.example);
        std::ifstream in(TestPaths::SourceDir() / "examples" / "simulator" / c.example);
        json config = json::parse(in);
        config["commandLatencyMs"] = 5;
        StartFresh(config.dump());
        std::ofstream(ini) << iniText;
        results.Clear();
        CCmosCheckProcedure check(Context(), Scanner());
        EXPECT_EQ(check.RunOnThisThread(), c.result) << results.Text();
        EXPECT_EQ(results.LookUp("CMOS Check"), c.result == 0 ? "OK" : "NG");
        if (*c.failedItem != '\0') {
            const auto items = check.LineItems();
            EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const CLineResultItem& i) {
                return i.name == c.failedItem && i.outcome == "NG";
            }));
        }
    }
}

TEST(FinalVerdict, ShowsRevisionModelAndOutcome) {
    CResultSet results;
    results.Record("Sensor Check", "OK");
    results.Record("CMOS Check", "OK");
    CFinalVerdict pass =
        CFinalVerdict::Of("1.20", "HXD-118", "NORVEL  HXD-118         1.20", results);
    EXPECT_EQ(pass.text, "Ver. 1.20\nHXD-118 OK!");
    EXPECT_EQ(pass.statusText, "NORVEL  HXD-118         1.20");
    results.Record("Sensor Check.Sensor ON check", "NG");
    CFinalVerdict fail = CFinalVerdict::Of("1.20", "HXD-118", "ident", results);
    EXPECT_EQ(fail.text, "Ver. 1.20\nHXD-118 NG!");
    EXPECT_EQ(fail.statusText, "");
    EXPECT_FALSE(fail.passed);
}

}  // namespace
