#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CtlRunner.h"
#include "support/ExternalTool.h"
#include "support/FastWaitClock.h"

namespace {

const char* const kChartOnTray =
    R"({"operator": [{"at": 0, "action": "paperOnTray"}], "resetDelayMs": 50})";

// A rectangle of a bitmap, in pixels.
struct Region {
    int width;
    int height;
    int x;
    int y;

    std::string Geometry() const {
        return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) +
               "+" + std::to_string(y);
    }
};

// The mean gray level of a region, as ImageMagick reads it.
double MeanGray(const std::filesystem::path& file, const Region& region) {
    const auto result =
        ExternalTool::Run("convert", {file.string(), "-crop", region.Geometry(), "+repage",
                                      "-format", "%[fx:mean*255]", "info:"});
    return result.exitCode == 0 ? std::atof(result.output.c_str()) : -1.0;
}

// The mean gray level of the region's darkest row: shrinking the region to one column
// averages each row exactly.
double DarkestRowGray(const std::filesystem::path& file, const Region& region) {
    const auto result =
        ExternalTool::Run("convert", {file.string(), "-crop", region.Geometry(), "+repage",
                                      "-scale", "1x" + std::to_string(region.height) + "!",
                                      "-format", "%[fx:minima*255]", "info:"});
    return result.exitCode == 0 ? std::atof(result.output.c_str()) : -1.0;
}

// Where a file of that name lies under the folder, at any depth; empty when nowhere.
std::filesystem::path FindFile(const std::filesystem::path& folder, const std::string& name) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().filename() == name) {
            return entry.path();
        }
    }
    return {};
}

TEST(CtlAdjust, QuickAdjustmentReportsWhatItSentAndTheLevelItReached) {
    CtlSimScanner scanner;
    const CtlRun run = scanner.Run({"--json", "adjust", "quick"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto result = run.Json();
    EXPECT_NEAR(result["levels"]["front"].get<double>(), 3000.0, 300.0);
    EXPECT_EQ(result["gains"].size(), 3u);
    EXPECT_GT(result["leds"]["front"]["red"].get<int>(), 0);
    EXPECT_EQ(scanner.Run({"adjust", "quick", "--dpi", "150"}).status, 2);
}

TEST(CtlAdjust, StoredValuesAreReadBack) {
    CtlSimScanner scanner;
    CtlRun run = scanner.Run({"--json", "scale-rate"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Json()["scaleRate"], 32768);
    run = scanner.Run({"--json", "registration"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* key : {"off", "on", "fbOffset", "value", "left", "centre", "right"}) {
        EXPECT_TRUE(run.Json().contains(key)) << key;
    }
}

TEST(CtlAdjust, PreviewRegistrationWritesItsValue) {
    CtlSimScanner scanner(kChartOnTray);
    setenv("TMPDIR", scanner.Folder().c_str(), 1);
    const CtlRun run = scanner.Run({"--json", "adjust", "preview-registration"});
    unsetenv("TMPDIR");
    ASSERT_EQ(run.status, 0) << run.err;
    const int value = run.Json()["value"];
    EXPECT_GE(value, -18);
    EXPECT_LE(value, 18);
    EXPECT_EQ(scanner.Run({"--json", "registration"}).Json()["value"], value);
    // The preview lies in a folder of this run's own under the temporary folder.
    const std::filesystem::path preview = run.Json()["preview"].get<std::string>();
    EXPECT_TRUE(std::filesystem::exists(preview));
    EXPECT_EQ(preview.filename(), "PreViewFront.bmp");
    EXPECT_EQ(preview.parent_path().parent_path(), scanner.Folder());
}

// The routine's final write fails: the scanner is left with the starting value -24, and the
// command says so in terms of the one value it works on.
TEST(CtlAdjust, AFailedPreviewRegistrationSaysWhichValueItLeft) {
    CtlSimScanner scanner(
        R"({"operator": [{"at": 0, "action": "paperOnTray"}],
            "faults": [{"kind": "sense", "command": "FF/48", "use": 2, "sense": [4, "44", 0]}]})");
    setenv("TMPDIR", scanner.Folder().c_str(), 1);
    const CtlRun run = scanner.Run({"adjust", "preview-registration"});
    unsetenv("TMPDIR");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Registration value now in the scanner: -24 (600 dpi dots)."),
              std::string::npos)
        << run.err;
}

TEST(CtlAdjust, AFailedProcedureExitsOneWithItsMessageAndWhatItLeft) {
    CtlSimScanner scanner;  // no paper on the tray
    CtlRun run = scanner.Run({"adjust", "dfd"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Not Paper"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("double-feed values page"), std::string::npos) << run.err;

    setenv("TMPDIR", scanner.Folder().c_str(), 1);
    run = scanner.Run({"adjust", "dokotai"});
    unsetenv("TMPDIR");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("No paper"), std::string::npos) << run.err;
    // Nothing reached the flash, and the text must not suggest that something did.
    EXPECT_NE(run.err.find("did not touch the adjustment flash area"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Flash regions written"), std::string::npos) << run.err;
    EXPECT_TRUE(FindFile(scanner.Folder(), "Dokotai.dat").empty());
}

TEST(CtlAdjust, AdjustmentsTakeTheirLimitsFromTheProfile) {
    CtlSimScanner scanner;
    CCtlEnvironment environment;
    environment.profile = scanner.Folder() / "profile.ini";
    CtlRun run = scanner.Run({"adjust", "connect-check"}, environment);
    ASSERT_EQ(run.status, 0) << run.err;

    // A threshold above any 12-bit level: the back, checked first, stays below it.
    std::ofstream(environment.profile) << "[Scanner]\nConnectCheckLevelMinFeeder=5000\n";
    run = scanner.Run({"adjust", "connect-check"}, environment);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("BACK MIN : "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Back Image sensor connect check error."), std::string::npos) << run.err;
}

// The scale rate adjustment measures against the reference length of the tool's INI file:
// holding the default chart's 276.5 mm marks against 270.0 mm scales the ratio that the
// default length gives by 270.0 / 276.5.
TEST(CtlAdjust, ScaleRateTakesItsReferenceLengthFromTheToolIniFile) {
    CtlSimScanner scanner(kChartOnTray);
    CtlRun run = scanner.Run({"--json", "adjust", "scale-rate"});
    ASSERT_EQ(run.status, 0) << run.err;
    const double defaultRatio = run.Json()["ratio"];
    EXPECT_NEAR(defaultRatio, 1.0, 0.01);

    CCtlEnvironment environment;
    environment.toolIni = scanner.Folder() / "hxd118ctl.ini";
    std::ofstream(environment.toolIni) << "[ScaleAdjust]\nMesurementLength=270.0\n";
    run = scanner.Run({"--json", "adjust", "scale-rate"}, environment);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(run.Json()["ratio"].get<double>(), defaultRatio * 270.0 / 276.5, 0.001);
}

// A registration that fails (its first read of the registration value) does not stop the F1
// sequence: the Dokotai step still runs and writes its file, and the command exits 1 with the
// registration's error instead of "Completed".
TEST(CtlAdjust, F1GoesOnToTheDokotaiStepAfterAFailedRegistration) {
    CtlSimScanner scanner(
        R"({"operator": [{"at": 0, "action": "paperOnTray"}], "resetDelayMs": 50,
            "faults": [{"kind": "sense", "command": "FF/47", "use": 1, "sense": [4, "44", 0]}]})");
    FastWaitClock clock;
    CCtlEnvironment environment;
    environment.waitClock = &clock;
    setenv("TMPDIR", scanner.Folder().c_str(), 1);
    const CtlRun run = scanner.Run({"adjust", "f1"}, environment);
    unsetenv("TMPDIR");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("A minute to complete for Light Adjustment."), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("the registration adjustment failed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Registration value now in the scanner: "), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("Completed"), std::string::npos) << run.out;
    EXPECT_FALSE(FindFile(scanner.Folder(), "Dokotai.dat").empty());
}

std::string FlashBytes(const CtlSimScanner& scanner, const std::string& address) {
    const auto file = scanner.Folder() / "flash.bin";
    const CtlRun run = scanner.Run({"flash", "read", address, "64", file.string()});
    std::ifstream in(file, std::ios::binary);
    return run.status == 0 ? std::string(std::istreambuf_iterator<char>(in), {}) : "";
}

// Every image read ends short after 7 bytes, less than one line: a procedure that measured
// nothing fails with a message that says so, claims no success, and stores nothing in flash.
TEST(CtlAdjust, ProceduresThatReceiveNoImageFailAndStoreNothing) {
    const char* const kShortReads =
        R"({"operator": [{"at": 0, "action": "paperOnTray"}], "resetDelayMs": 50,
            "faults": [{"kind": "shortRead", "command": "28/00", "bytes": 7,
                        "times": 1000000}]})";
    const std::vector<std::vector<std::string>> procedures = {
        {"adjust", "registration"}, {"adjust", "preview-registration"},   {"adjust", "dokotai"},
        {"adjust", "shading"},      {"scan", "raw", "--out", "dump.tif"},
    };
    for (const auto& args : procedures) {
        SCOPED_TRACE(args[1]);
        CtlSimScanner scanner(kShortReads);
        scanner.UseKey("EGRET");
        const std::string flashBefore = FlashBytes(scanner, "10080000");
        ASSERT_FALSE(flashBefore.empty());
        FastWaitClock clock;
        CCtlEnvironment environment;
        environment.waitClock = &clock;
        // scan raw writes its side files into the working folder.
        const auto working = std::filesystem::current_path();
        std::filesystem::current_path(scanner.Folder());
        setenv("TMPDIR", scanner.Folder().c_str(), 1);
        const CtlRun run = scanner.Run(args, environment);
        unsetenv("TMPDIR");
        std::filesystem::current_path(working);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.err.find("nothing was measured"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("done"), std::string::npos) << run.out;
        EXPECT_TRUE(FindFile(scanner.Folder(), "Dokotai.dat").empty());
        EXPECT_FALSE(std::filesystem::exists(scanner.Folder() / "dump.tif"));
        EXPECT_EQ(FlashBytes(scanner, "10080000"), flashBefore);
    }
}

// A 300 dpi gray scan of the default chart, after the runs that adjust the scanner (or none).
struct ScanCase {
    const char* name;
    std::vector<std::vector<std::string>> before;
    std::vector<std::string> scanOptions;
    bool adjusted;
};

TEST(CtlAdjust, AnAdjustedScannerScansTheSheetWhiteAndItsMarksDark) {
    if (!ExternalTool::Available("convert")) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    const ScanCase cases[] = {
        {"scan with its quick adjustment", {}, {}, true},
        {"scan after the F1 sequence", {{"adjust", "f1"}}, {"--no-adjust"}, true},
        {"scan of a scanner nobody adjusted", {}, {"--no-adjust"}, false},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        CtlSimScanner scanner(kChartOnTray);
        setenv("TMPDIR", scanner.Folder().c_str(), 1);
        for (const auto& args : c.before) {
            const CtlRun run = scanner.Run(args);
            ASSERT_EQ(run.status, 0) << run.err;
        }
        unsetenv("TMPDIR");
        const auto page = scanner.Folder() / "page.bmp";
        std::vector<std::string> args = {"--json", "scan", "--out", page.string()};
        args.insert(args.end(), c.scanOptions.begin(), c.scanOptions.end());
        const CtlRun run = scanner.Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const int width = run.Json()["front"]["width"];
        const int left = width / 2 - 100;
        const double white = MeanGray(page, {200, 200, left, 1500});
        if (!c.adjusted) {
            EXPECT_LT(white, 40.0);
            continue;
        }
        EXPECT_GE(white, 200.0);
        EXPECT_LE(white, 250.0);
        // The first mark runs across the sheet about 10 mm below its top edge.
        const double darkest = DarkestRowGray(page, {200, 100, left, 100});
        EXPECT_GE(darkest, 0.0);
        EXPECT_LT(darkest, 40.0);
    }
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A procedure's message, the error that ends it and the command's last line are often one
// text; it is shown once, followed by what the procedure left.
TEST(CtlAdjust, AFailureIsShownOnceWithWhatToDoNext) {
    struct Case {
        const char* config;
        const char* adjustment;
        const char* failure;
        const char* after;
    };
    const Case cases[] = {
        // A scanner never adjusted holds no LED drive: the white reference stays dark.
        {"", "shading", "White Level Error - Front", "run 'hxd118ctl adjust sensors-all' first"},
        {R"({"faults": [{"kind": "sense", "command": "FF/55", "sense": [3, "80", 1]}]})",
         "feed-sensor", "Please check the feed sensor.", "reference was not changed"},
        {"", "f1", "No paper", "did not touch the adjustment flash area"},
        {"", "dfd", "Not Paper", "double-feed values page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adjustment);
        CtlSimScanner scanner(c.config);
        setenv("TMPDIR", scanner.Folder().c_str(), 1);
        const CtlRun run = scanner.Run({"adjust", c.adjustment});
        unsetenv("TMPDIR");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(Occurrences(run.err, c.failure), 1u) << run.err;
        EXPECT_NE(run.err.find(c.after), std::string::npos) << run.err;
    }
}

// The result counts every sheet the adjustment took from the tray.
TEST(CtlAdjust, DoubleFeedCountsTheSheetsItFed) {
    CtlSimScanner scanner;
    ASSERT_EQ(scanner.Run({"sim", "paper", "10"}).status, 0);
    const CtlRun run = scanner.Run({"--json", "adjust", "dfd"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream operatorFile(scanner.Folder() / "state" / "operator.json");
    const auto left = nlohmann::json::parse(operatorFile)["sheetsOnTray"].get<int>();
    EXPECT_EQ(run.Json()["sheets"], 10 - left);
    EXPECT_GE(run.Json()["sheets"].get<int>(), 2);

    const CtlRun help = RunCtl({"adjust", "registration", "--help"});
    EXPECT_NE(help.out.find("three chart sheets"), std::string::npos) << help.out;
}

}  // namespace
