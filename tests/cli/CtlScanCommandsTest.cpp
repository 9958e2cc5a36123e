#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "CtlRunner.h"

namespace {

// What ImageMagick's identify says about a file: "WIDTHxHEIGHT DEPTH"; empty when it cannot
// read the file or is not installed.
std::string Identify(const std::filesystem::path& file) {
    const std::string command = "identify -format '%wx%h %z' '" + file.string() + "' 2>/dev/null";
    std::string answer;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            answer += buffer;
        }
        pclose(pipe);
    }
    return answer;
}

bool HaveIdentify() {
    return std::system("command -v identify >/dev/null 2>&1") == 0;
}

const char* const kPaperOnTray = R"({"operator": [{"at": 0, "action": "paperOnTray"}]})";

TEST(CtlScan, SimplexWritesOneGrayBitmapOfTheAskedSize) {
    if (!HaveIdentify()) {
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    }
    CtlSimScanner scanner(kPaperOnTray);
    const auto file = scanner.Folder() / "page.bmp";
    const CtlRun run = scanner.Run({"--json", "scan", "--dpi", "150", "--width", "500", "--length",
                                    "300", "--out", file.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Json()["front"]["width"], 500);
    EXPECT_EQ(run.Json()["front"]["height"], 300);
    EXPECT_EQ(Identify(file), "500x300 8");
}

TEST(CtlScan, DuplexWritesAFrontAndABackBitmap) {
    if (!HaveIdentify()) {
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    }
    CtlSimScanner scanner(kPaperOnTray);
    const auto file = scanner.Folder() / "sheet.bmp";
    const CtlRun run =
        scanner.Run({"--json", "scan", "--dpi", "100", "--duplex", "--out", file.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto result = run.Json();
    for (const char* side : {"front", "back"}) {
        const std::filesystem::path written = result[side]["file"].get<std::string>();
        EXPECT_EQ(written.filename(), std::string("sheet_") + side + ".bmp");
        EXPECT_EQ(Identify(written), std::to_string(result[side]["width"].get<int>()) + "x" +
                                         std::to_string(result[side]["height"].get<int>()) + " 8");
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(CtlScan, ColourWritesTwentyFourBitBitmapsSimplexAndDuplex) {
    if (!HaveIdentify()) {
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    }
    CtlSimScanner scanner(kPaperOnTray);
    const auto page = scanner.Folder() / "page.bmp";
    const CtlRun simplex = scanner.Run({"--json", "scan", "--color", "--dpi", "150", "--width",
                                        "500", "--length", "300", "--out", page.string()});
    ASSERT_EQ(simplex.status, 0) << simplex.err;
    EXPECT_EQ(simplex.Json()["color"], true);
    EXPECT_EQ(Identify(page), "500x300 8");
    // 24 bits per pixel in the file header: three channels of 8 bits.
    std::ifstream bitmap(page, std::ios::binary);
    char header[30] = {};
    bitmap.read(header, sizeof header);
    EXPECT_EQ(static_cast<unsigned char>(header[28]), 24);

    const auto sheet = scanner.Folder() / "sheet.bmp";
    const CtlRun duplex = scanner.Run(
        {"--json", "scan", "--color", "--dpi", "100", "--duplex", "--out", sheet.string()});
    ASSERT_EQ(duplex.status, 0) << duplex.err;
    const auto result = duplex.Json();
    for (const char* side : {"front", "back"}) {
        const std::filesystem::path written = result[side]["file"].get<std::string>();
        EXPECT_EQ(written.filename(), std::string("sheet_") + side + ".bmp");
        EXPECT_EQ(Identify(written), std::to_string(result[side]["width"].get<int>()) + "x" +
                                         std::to_string(result[side]["height"].get<int>()) + " 8");
        std::ifstream file(written, std::ios::binary);
        file.read(header, sizeof header);
        EXPECT_EQ(static_cast<unsigned char>(header[28]), 24) << side;
    }
}

TEST(CtlScan, AnEmptyTrayIsACommandErrorAndNothingIsWritten) {
    CtlSimScanner scanner;
    const auto file = scanner.Folder() / "page.bmp";
    const CtlRun run = scanner.Run({"scan", "--out", file.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "No page was found in the feeder.\n");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(CtlScan, BadOptionsAreBadUsage) {
    CtlSimScanner scanner(kPaperOnTray);
    const std::vector<std::vector<std::string>> cases = {
        {"scan"},
        {"scan", "--dpi", "99", "--out", "x.bmp"},
        {"scan", "--dpi", "601", "--out", "x.bmp"},
        {"scan", "--duplex", "--width", "100", "--out", "x.bmp"},
        {"scan", "--width", "0", "--out", "x.bmp"},
        {"scan", "--gray", "--color", "--out", "x.bmp"},
        {"scan", "raw"},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(scanner.Run(args).status, 2) << args.size();
    }
}

}  // namespace
