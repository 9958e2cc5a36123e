#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/CCtlApp.h"
#include "sim/CSimManualClock.h"
#include "sim/CSimScanner.h"
#include "sim/CSimWaitClock.h"
#include "support/ScriptedTransport.h"
#include "support/SimCommandObject.h"
#include "support/TestPaths.h"

namespace {

using nlohmann::json;

// An operator who keeps everything released, then operates every watched input in turn.
json OperatesEveryInput() {
    json steps = json::array();
    long long at = 1500;
    for (int bit : {31, 30, 29, 28, 27, 25, 2, 1, 0}) {
        steps.push_back({{"at", at}, {"action", "pressKey"}, {"key", bit}, {"duration", 700}});
        at += 150;
    }
    return steps;
}

// A unit that passes the checker when nothing is planted: drawn from seed, firmware
// components at 1.20, an operator who does what the sensor check asks.
json PassingUnit(unsigned seed) {
    return {{"unitSeed", seed},
            {"commandLatencyMs", 5},
            {"components", json::array({{{"name", "MAIN"}, {"version", "1.20"}},
                                        {{"name", "DFD SUB"}, {"version", "0.52"}},
                                        {{"name", "FPGA"}, {"version", "1.20"}}})},
            {"operator", OperatesEveryInput()}};
}

struct CheckRun {
    int status = -1;
    std::string out;
    std::string err;
};

// hxd118ctl in-process against a simulated unit of its own, on simulated time: the checks'
// pauses, polls and time limits take no real seconds. The key file selects the checker
// level; the tool INI file keeps the pauses short.
class CtlCheck : public ::testing::Test {
protected:
    CtlCheck() {
        std::ofstream(folder.Path() / "key") << "BITTERN\n";
        std::ofstream(toolIni) << "[Sensor Check]\nWaitTime=10\n[CMOS Check]\nWaitTime=10\n"
                                  "[Firmware Version Check]\nWaitTime=10\n";
    }

    CheckRun Run(const json& unit, std::vector<std::string> args) {
        const auto unitFolder = folder.Path() / ("unit" + std::to_string(++units));
        std::filesystem::create_directories(unitFolder);
        std::ofstream(unitFolder / "config.json") << unit.dump();
        auto clock = std::make_shared<CSimManualClock>();
        CSimWaitClock waitClock(clock);
        CCtlEnvironment environment;
        environment.keyFile = folder.Path() / "key";
        environment.toolIni = toolIni;
        environment.checkerIni = folder.Path() / "Bin" / "Tool.ini";
        environment.waitClock = &waitClock;
        environment.stderrIsTerminal = terminal;
        auto factory = [&](const CCtlGlobalOptions&) {
            CCtlDevice device;
            SimOptions options;
            options.clock = clock;
            options.resetDelay = std::chrono::milliseconds(5);
            device.simulator = std::make_shared<CSimScanner>(unitFolder / "state",
                                                             unitFolder / "config.json", options);
            auto stillImage = std::make_unique<ScriptedTransport>();
            stillImage->SetOpenResult(false);
            device.scanner = std::make_unique<CScannerCorvid>(
                std::move(stillImage),
                std::make_unique<SimCommandObject>(*device.simulator, "ASPI HXD-118"));
            device.scanner->SetDeviceNames({"STI\\NORVEL HXD-118 USB"});
            return device;
        };
        std::ostringstream out, err;
        CCtlApp app(out, err, environment, factory);
        CheckRun run;
        run.status = app.Run(args);
        run.out = out.str();
        run.err = err.str();
        return run;
    }

    bool terminal = false;
    TestPaths::ScopedTempDir folder;
    std::filesystem::path toolIni = folder.Path() / "hxd118ctl.ini";
    std::filesystem::path results = folder.Path() / "line-results.jsonl";
    int units = 0;
};

TEST_F(CtlCheck, CheckAllPassesGoodUnitsFailsADeadLedAndRecordsEveryRun) {
    for (unsigned seed : {6u, 13u, 31u}) {
        const CheckRun run = Run(
            PassingUnit(seed), {"check", "all", "--expect", "1.20", "--results", results.string()});
        EXPECT_EQ(run.status, 0) << "unit " << seed << "\n" << run.out << run.err;
        EXPECT_NE(run.out.find("Sensor Check.result=OK\nCMOS Check.result=OK\n"
                               "Firmware Version Check.result=OK\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("Ver. 1.20\nHXD-118 OK!\n"), std::string::npos) << run.out;
        // The status lines, each once, and in a log one line for each phase's watch that
        // says what to do.
        for (const char* lines :
             {"Sensor Check I\nDo not touch keys. Remove paper. Close cover.\n"
              "Sensor check I: hands off, cover closed, no paper\n"
              "Sensor Check I\nCompleted.\n",
              "Checking keys and sensors.\nSensor check II: press and hold the stop key\n"
              "Sensor Check II\nCompleted.\n"}) {
            EXPECT_NE(run.err.find(lines), std::string::npos) << run.err;
        }
    }

    json dead = PassingUnit(9);
    dead["imaging"]["defects"]["leds"] =
        json::array({{{"side", "front"}, {"colour", "green"}, {"factor", 0.0}}});
    const CheckRun failed =
        Run(dead, {"--json", "check", "all", "--expect", "1.20", "--results", results.string()});
    EXPECT_EQ(failed.status, 1) << failed.out << failed.err;
    const json output = json::parse(failed.out);
    EXPECT_EQ(output["verdict"], "Ver. 1.20\nHXD-118 NG!");
    EXPECT_EQ(output["passed"], false);
    EXPECT_EQ(output["results"][1], (json{{"name", "CMOS Check"}, {"value", "NG"}}));
    bool namesTheColour = false;
    for (const json& item : output["items"]) {
        if (item["name"] == "CMOS Check.Front Green LED Response test - Front Green data") {
            namesTheColour = item["outcome"] == "NG";
        }
    }
    EXPECT_TRUE(namesTheColour) << failed.out;

    // Without --json the failed item is named on standard output too.
    const CheckRun text = Run(dead, {"check", "cmos"});
    EXPECT_EQ(text.status, 1);
    // (A dead colour leaves the quick adjustment without a colour level, so the other
    // colours may go dark too.)
    EXPECT_NE(text.out.find("NG items:\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n  CMOS Check.Front Green LED Response test - Front Green data: "
                            "2552 / 2552 (at most 127)\n"),
              std::string::npos)
        << text.out;

    // Four whole records, in run order.
    std::ifstream file(results);
    std::vector<json> records;
    for (std::string line; std::getline(file, line);) {
        records.push_back(json::parse(line));
    }
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]["serial"], "SIM00006");
    EXPECT_EQ(records[2]["verdict"], "pass");
    EXPECT_EQ(records[3]["verdict"], "fail");
    EXPECT_EQ(records[3]["station"], "checker");

    // What a line lead reads of those four runs: three of four scanners passed first time.
    const CheckRun summary = Run(PassingUnit(6), {"results", results.string()});
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_NE(summary.out.find("First-pass yield: 75.0 % (3 of 4)\n"), std::string::npos)
        << summary.out;
}

TEST_F(CtlCheck, OneCheckAtATimeWithItsOwnOutcome) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* out;
    };
    const Case cases[] = {
        {"firmware as expected",
         {"check", "firmware", "--expect", "1.20"},
         0,
         "Firmware Version Check.result=OK\n"},
        {"firmware other than expected",
         {"check", "firmware", "--expect", "1.21"},
         1,
         "  Firmware Version Check.MAIN: 1.20 (expected 1.21)\n"},
        {"firmware without an expected version",
         {"check", "firmware"},
         1,
         "Firmware Version Check.result=NG\n"},
        {"sensors", {"check", "sensors"}, 0, "Sensor Check.result=OK\nPassed.\n"},
        {"cmos", {"check", "cmos"}, 0, "CMOS Check.result=OK\nPassed.\n"},
        {"an unknown check", {"check", "motors"}, 2, ""},
        {"an argument too many", {"check", "cmos", "now"}, 2, ""},
    };
    for (const Case& c : cases) {
        const CheckRun run = Run(PassingUnit(2), c.args);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.out << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << c.what << "\n" << run.out;
    }
}

TEST_F(CtlCheck, TheExpectedVersionComesFromTheCheckerIni) {
    std::filesystem::create_directories(folder.Path() / "Bin");
    std::ofstream(folder.Path() / "Bin" / "Tool.ini") << "[MAIN]\nNum=1.20\n";
    EXPECT_EQ(Run(PassingUnit(2), {"check", "firmware"}).status, 0);
    // The command line wins over the file.
    EXPECT_EQ(Run(PassingUnit(2), {"check", "firmware", "--expect", "1.19"}).status, 1);
}

TEST_F(CtlCheck, NeedsTheCheckerLevel) {
    std::ofstream(folder.Path() / "key") << "PLOVER\n";
    const CheckRun run = Run(PassingUnit(2), {"check", "firmware", "--expect", "1.20"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("needs the checker level or above"), std::string::npos) << run.err;
    std::ofstream(folder.Path() / "key") << "WARBLER\n";
    EXPECT_EQ(Run(PassingUnit(2), {"check", "firmware", "--expect", "1.20"}).status, 0);
}

}  // namespace

// The operator is told what to do now and how long is left; a check that times out names
// each input it did not see, and keeps the mask for the record.
TEST_F(CtlCheck, TheSensorCheckSaysWhatToDoAndNamesWhatWasNotSeen) {
    json unit = PassingUnit(6);
    json steps = json::array();
    for (const json& step : unit["operator"]) {
        if (step["key"] != 30 && step["key"] != 25) {  // the start key and the exit sensor
            steps.push_back(step);
        }
    }
    unit["operator"] = steps;
    const CheckRun logged = Run(unit, {"check", "sensors"});
    EXPECT_EQ(logged.status, 1) << logged.err;
    EXPECT_NE(logged.err.find("Sensor Check Time Out!\n"
                              "Not seen operated: start key and exit sensor (seen "
                              "B8000007 of FA000007).\n"),
              std::string::npos)
        << logged.err;
    EXPECT_EQ(logged.err.find('\r'), std::string::npos) << logged.err;
    EXPECT_NE(logged.out.find("(at most FA000007)"), std::string::npos) << logged.out;

    terminal = true;
    const CheckRun shown = Run(unit, {"check", "sensors"});
    EXPECT_EQ(shown.status, 1) << shown.err;
    for (const char* drawn :
         {"\rSensor check II: press and hold the stop key - 0% (0/9 inputs), 10 s left",
          "\rSensor check II: press and hold the start key - ",
          "\rSensor check II: press and hold the start key - 77% (7/9 inputs), 1 s left"}) {
        EXPECT_NE(shown.err.find(drawn), std::string::npos) << drawn << "\n" << shown.err;
    }
}
