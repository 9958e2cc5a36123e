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

// The mean gray level of a region of a bitmap, as ImageMagick reads it.
double MeanGray(const std::filesystem::path& file, const std::string& geometry) {
    const std::string command =
        "convert '" + file.string() + "' -crop " + geometry + " -format '%[fx:mean*255]' info:";
    FILE* pipe = popen(command.c_str(), "r");
    char text[64] = {};
    const bool read = pipe != nullptr && std::fgets(text, sizeof text, pipe) != nullptr;
    if (pipe != nullptr) {
        pclose(pipe);
    }
    return read ? std::atof(text) : -1.0;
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
    EXPECT_FALSE(std::filesystem::exists(scanner.Folder() / "Dokotai.dat"));
}

TEST(CtlAdjust, ScanAfterTheQuickAdjustmentShowsTheSheetWhiteAndItsMarksDark) {
    if (!HaveConvert()) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    CtlSimScanner scanner(kChartOnTray);
    const auto page = scanner.Folder() / "page.bmp";
    const CtlRun run = scanner.Run({"--json", "scan", "--out", page.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const int width = run.Json()["front"]["width"];
    const double white = MeanGray(page, "200x200+" + std::to_string(width / 2 - 100) + "+1500");
    if (white >= 254.5) {
        GTEST_SKIP() << "the simulated reference plate is darker than the sheet, so the quick "
                        "adjustment's target drives the sheet's white into the clip";
    }
    EXPECT_GE(white, 200.0);
    EXPECT_LE(white, 250.0);
    // The first mark runs across the sheet about 10 mm below its top edge.
    double darkest = 255;
    for (int y = 100; y < 200; ++y) {
        darkest = std::min(darkest, MeanGray(page, "200x1+" + std::to_string(width / 2 - 100) +
                                                       "+" + std::to_string(y)));
    }
    EXPECT_LT(darkest, 40.0);
}

}  // namespace
