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
            if (!tempFolder.empty()) {
                device.scanner->Acquisition().SetTempFolder(tempFolder);
            }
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
    // The scanner's temporary folder; empty: a folder of the run's own, as for users.
    std::filesystem::path tempFolder;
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
    // Every colour fails after the quick adjustment; the light of each LED alone names the
    // dead one, with its value and the limit it misses.
    std::vector<std::string> ledsNamed;
    for (const json& item : output["items"]) {
        const std::string name = item["name"];
        if (name.ends_with(" LED alone") && item["outcome"] == "NG") {
            ledsNamed.push_back(name);
            EXPECT_TRUE(item.contains("low")) << item;
            EXPECT_EQ(item["value"], "0.000 per drive step") << item;
        }
    }
    EXPECT_EQ(ledsNamed, std::vector<std::string>{"CMOS Check.Front Green LED alone"});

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
    EXPECT_NE(text.out.find("\n  CMOS Check.Front Green LED alone: 0.000 per drive step "
                            "(at least "),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find("Front Red LED alone"), std::string::npos) << text.out;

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
    bool recorded = false;
    for (const json& item : records[3]["items"]) {
        recorded |= item["name"] == "CMOS Check.Front Green LED alone" && item["outcome"] == "NG" &&
                    item.contains("low");
    }
    EXPECT_TRUE(recorded) << records[3];

    // What a line lead reads of those four runs: three of four scanners passed first time.
    const CheckRun summary = Run(PassingUnit(6), {"results", results.string()});
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_NE(summary.out.find("First-pass yield: 75.0 % (3 of 4)\n"), std::string::npos)
        << summary.out;
    EXPECT_NE(summary.out.find("     1  CMOS Check.Front Green LED alone\n"), std::string::npos)
        << summary.out;
}

// --verbose is the command line's WRITELOG: the CMOS check writes one data file per lit
// colour, a line of plane titles and a line of six values per pixel, and says where.
TEST_F(CtlCheck, VerboseWritesTheLedResponseDataOfEachLitColour) {
    tempFolder = folder.Path() / "tmp";
    std::filesystem::create_directories(tempFolder);
    const CheckRun quiet = Run(PassingUnit(6), {"check", "cmos"});
    EXPECT_EQ(quiet.status, 0) << quiet.out << quiet.err;
    EXPECT_TRUE(std::filesystem::is_empty(tempFolder));
    EXPECT_EQ(quiet.out.find("Data files:"), std::string::npos) << quiet.out;

    const CheckRun run = Run(PassingUnit(6), {"--verbose", "--json", "check", "cmos"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const json output = json::parse(run.out);
    const char* colours[] = {"Front Red", "Front Green", "Front Blue"};
    ASSERT_EQ(output["data_files"].size(), 3u) << output;
    for (std::size_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(colours[c]);
        const std::filesystem::path file =
            tempFolder / (std::string(colours[c]) + " LED Response Data.log");
        EXPECT_EQ(output["data_files"][c], file.string());
        std::ifstream in(file, std::ios::binary);
        std::string line;
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, "Front Red\tBack Red\tFront Green\tBack Green\tFront Blue\tBack Blue\r");
        // The lit colour's front plane (column 2c) reads white, the other front planes black,
        // within the check's default limits, as the passing verdict says.
        std::size_t rows = 0, white = 0, black[2] = {0, 0};
        while (std::getline(in, line)) {
            ASSERT_TRUE(line.ends_with("\r")) << line;
            std::istringstream values(line);
            int v[6];
            for (int& value : v) {
                ASSERT_TRUE(values >> value) << line;
            }
            ++rows;
            white += v[2 * c] >= 1280 && v[2 * c] <= 3680 ? 1 : 0;
            for (std::size_t other = 0; other < 2; ++other) {
                black[other] += v[2 * ((c + 1 + other) % 3)] <= 960 ? 1 : 0;
            }
        }
        EXPECT_EQ(rows, 2552u);
        EXPECT_GE(white, rows * 95 / 100);
        EXPECT_GE(black[0], rows * 95 / 100);
        EXPECT_GE(black[1], rows * 95 / 100);
    }

    const CheckRun text = Run(PassingUnit(6), {"--verbose", "check", "cmos"});
    EXPECT_NE(text.out.find("Data files:\n  " +
                            (tempFolder / "Front Red LED Response Data.log").string() + "\n"),
              std::string::npos)
        << text.out;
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
