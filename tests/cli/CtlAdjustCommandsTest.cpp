#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CtlRunner.h"

namespace {

const char* const kChartOnTray =
    R"({"operator": [{"at": 0, "action": "paperOnTray"}], "resetDelayMs": 50})";

bool HaveConvert() {
    return std::system("command -v convert >/dev/null 2>&1") == 0;
}

// A number that ImageMagick prints for a region (geometry) of a bitmap after the operations.
double ConvertNumber(const std::filesystem::path& file, const std::string& geometry,
                     const std::string& operations) {
    const std::string command =
        "convert '" + file.string() + "' -crop " + geometry + " +repage " + operations + " info:";
    FILE* pipe = popen(command.c_str(), "r");
    char text[64] = {};
    const bool read = pipe != nullptr && std::fgets(text, sizeof text, pipe) != nullptr;
    if (pipe != nullptr) {
        pclose(pipe);
    }
    return read ? std::atof(text) : -1.0;
}

double MeanGray(const std::filesystem::path& file, const std::string& geometry) {
    return ConvertNumber(file, geometry, "-format '%[fx:mean*255]'");
}

// The mean of the region's darkest row.
double DarkestRow(const std::filesystem::path& file, const std::string& geometry) {
    return ConvertNumber(file, geometry, "-scale '1x100%!' -format '%[fx:minima*255]'");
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
    EXPECT_TRUE(std::filesystem::exists(scanner.Folder() / "PreViewFront.bmp"));
}

// A procedure that meets a fault planted in the simulated scanner exits 1 with its message
// and says what it left in the scanner.
struct CtlFault {
    const char* name;
    const char* config;
    const char* procedure;
    const char* message;
    const char* left;  // the start of the sentence saying what the scanner was left with
};

std::ostream& operator<<(std::ostream& out, const CtlFault& fault) {
    return out << fault.name;
}

class CtlAdjustFault : public ::testing::TestWithParam<CtlFault> {};

TEST_P(CtlAdjustFault, ExitsOneWithItsMessageAndWhatItLeft) {
    const CtlFault& fault = GetParam();
    CtlSimScanner scanner(fault.config);
    setenv("TMPDIR", scanner.Folder().c_str(), 1);
    const CtlRun run = scanner.Run({"adjust", fault.procedure});
    unsetenv("TMPDIR");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(fault.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(fault.left), std::string::npos) << run.err;
    if (std::string(fault.procedure) == "dokotai") {
        // Whatever failed, the scanner is back in its firmware for the next run.
        const CtlRun identify = scanner.Run({"--json", "identify"});
        ASSERT_EQ(identify.status, 0) << identify.err;
        EXPECT_EQ(identify.Json()["boot_mode"], false) << identify.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    PlantedFaults, CtlAdjustFault,
    ::testing::Values(
        CtlFault{"DarkFrontColumn",
                 R"({"imaging": {"defects": {"columns": [
                     {"side": "front", "fromMm": 60, "toMm": 61.5, "dead": true}]}}})",
                 "shading", "Black Level Error - Front", "Nothing was stored"},
        CtlFault{"BackSensorDisconnected",
                 R"({"imaging": {"defects": {"disconnectedSegments": [
                     {"side": "back", "segment": 0}, {"side": "back", "segment": 1},
                     {"side": "back", "segment": 2}]}}})",
                 "connect-check", "BACK MIN : ", "Nothing was stored"},
        CtlFault{"NoPaperForDoubleFeed", "", "dfd", "Not Paper", "The double-feed values page"},
        CtlFault{"NoPaperForDokotai", "", "dokotai", "No paper", "This run wrote no Dokotai file"},
        CtlFault{"FlashWriteDoesNotStick",
                 R"({"operator": [{"at": 0, "action": "paperOnTray"}], "resetDelayMs": 50,
                     "faults": [{"kind": "flashWriteLost", "use": 1}]})",
                 "dokotai", "adjust data file doesn't correspond with read data",
                 "Flash regions written before the failure stay written"},
        CtlFault{"AnaproGainLimit",
                 R"({"imaging": {"defects": {"columns": [
                     {"side": "front", "fromMm": 100, "toMm": 101, "offset": 4000}]}}})",
                 "anapro", "Adjustment failed.", "Nothing was stored"}),
    [](const ::testing::TestParamInfo<CtlFault>& info) { return std::string(info.param.name); });

// A scan after the quick adjustment, as a user makes it: the sheet's white must stay below
// the converter's clip and its marks must stay dark, on the default unit and on drawn ones.
TEST(CtlAdjust, ScanAfterTheQuickAdjustmentShowsTheSheetWhiteAndItsMarksDark) {
    if (!HaveConvert()) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    for (const int seed : {0, 1, 9, 11, 20}) {
        SCOPED_TRACE("unit seed " + std::to_string(seed));
        nlohmann::json config = nlohmann::json::parse(kChartOnTray);
        if (seed != 0) {
            config["unitSeed"] = seed;
        }
        CtlSimScanner scanner(config.dump());
        const auto page = scanner.Folder() / "page.bmp";
        const CtlRun run = scanner.Run({"--json", "scan", "--out", page.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        const int width = run.Json()["front"]["width"];
        const std::string left = std::to_string(width / 2 - 100);
        const double white = MeanGray(page, "200x200+" + left + "+1500");
        EXPECT_GE(white, 200.0);
        EXPECT_LE(white, 250.0);
        // The first mark runs across the sheet about 10 mm (120 lines) below its top edge.
        EXPECT_LT(DarkestRow(page, "200x100+" + left + "+100"), 40.0);
    }
}

}  // namespace
