#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CtlRunner.h"
#include "support/ExternalTool.h"

namespace {

// Reads a registration picture with Pillow and prints its size and the rows of the middle
// column that are drawn pure red (the edges the values came from), one per line.
const char* const kRedRows = R"(
import sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
width, height = image.size
print(width, height)
x = width // 2
for y in range(height):
    if image.getpixel((x, y)) == (255, 0, 0):
        print(y)
)";

struct PictureRows {
    int width = 0;
    int height = 0;
    std::vector<int> red;
};

PictureRows ReadRedRows(const std::filesystem::path& file) {
    const auto result = ExternalTool::RunPython(kRedRows, {file.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    PictureRows rows;
    std::istringstream in(result.output);
    in >> rows.width >> rows.height;
    for (int y; in >> y;) {
        rows.red.push_back(y);
    }
    return rows;
}

std::string PlantedChartConfig(double topErrorMm) {
    return R"({"operator": [{"at": 0, "action": "paperOnTray"}], "resetDelayMs": 50,
               "imaging": {"chart": {"topErrorMm": )" +
           std::to_string(topErrorMm) + R"(, "positionTopErrorMm": [0, 0, 0], "skew": 0}}})";
}

bool PillowIsMissing() {
    return !ExternalTool::Available("/usr/bin/python3") ||
           ExternalTool::RunPython("import PIL", {}).exitCode != 0;
}

// The chart's top edge is planted N lines (300 dpi) late; the preview starts 12 lines early
// (the starting value -24 dots), so the edge lies on line 12 + N of the preview, and the
// picture must show it there.
TEST(CtlRegistrationPicture, ThePreviewPictureShowsThePlantedEdgeOnItsLine) {
    if (PillowIsMissing()) {
        GTEST_SKIP() << "Pillow for /usr/bin/python3 is missing";
    }
    for (const int planted : {0, 7}) {
        SCOPED_TRACE(planted);
        CtlSimScanner scanner(PlantedChartConfig(planted * 25.4 / 300.0));
        setenv("TMPDIR", scanner.Folder().c_str(), 1);
        const auto picture = scanner.Folder() / "preview.png";
        const CtlRun run = scanner.Run(
            {"--json", "adjust", "preview-registration", "--picture", picture.string()});
        unsetenv("TMPDIR");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.Json()["picture"], picture.string());
        const PictureRows rows = ReadRedRows(picture);
        EXPECT_EQ(rows.width, 2480);
        EXPECT_GT(rows.height, 1000);
        ASSERT_EQ(rows.red.size(), 1u) << "one edge line across the sheet";
        EXPECT_NEAR(rows.red[0], 12 + planted, 1);
        EXPECT_EQ(rows.red[0], run.Json()["edge"].get<int>());
    }
}

// The full routine draws each position's front side; the top edge is on its line there too.
TEST(CtlRegistrationPicture, TheFullAdjustmentPictureShowsEachPositionsEdges) {
    if (PillowIsMissing()) {
        GTEST_SKIP() << "Pillow for /usr/bin/python3 is missing";
    }
    CtlSimScanner scanner(PlantedChartConfig(0));
    scanner.UseKey("EGRET");
    const auto picture = scanner.Folder() / "registration.png";
    const CtlRun run = scanner.Run({"adjust", "registration", "--picture", picture.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Picture: " + picture.string()), std::string::npos) << run.out;
    const PictureRows rows = ReadRedRows(picture);
    EXPECT_GT(rows.width, 0);
    // The top edge and the bottom edge of the middle position's sheet.
    EXPECT_EQ(rows.red.size(), 2u);
}

// The picture is opened before anything moves: a bad name costs no sheet, and a file of
// another kind is refused as bad usage.
TEST(CtlRegistrationPicture, AnUnwritablePictureIsRefusedBeforeTheScan) {
    CtlSimScanner scanner(PlantedChartConfig(0));
    setenv("TMPDIR", scanner.Folder().c_str(), 1);
    CtlRun run = scanner.Run({"adjust", "preview-registration", "--picture",
                              (scanner.Folder() / "preview.bmp").string()});
    EXPECT_EQ(run.status, 2) << run.err;
    run = scanner.Run({"adjust", "preview-registration", "--picture",
                       (scanner.Folder() / "missing" / "preview.png").string()});
    unsetenv("TMPDIR");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists(scanner.Folder() / "PreViewFront.bmp"));
    // Nothing was scanned: the value in the scanner is the one it had.
    EXPECT_EQ(scanner.Run({"--json", "registration"}).Json()["value"], 0);
}

}  // namespace
