/*
 * Runs the report command against a simulated scanner and inspects the HTML file it writes. The
 * page must be complete, embed its pictures as base64 data and name no outside address. When
 * chromium is present, the page is also rendered headless into a screenshot under the build
 * folder. A page that cannot be written is refused, and no file is left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "CtlRunner.h"
#include "support/ExternalTool.h"
#include "support/TestPaths.h"

namespace {

// Reads the whole file in binary mode, so the bytes are compared as written.
std::string ReadReportPage(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page of a simulated scanner: written whole, its verdict in the JSON, its pictures
// inside, nothing fetched from anywhere; and as a browser shows it (kept with the windows'
// screenshots).
TEST(CtlReport, WritesOneSelfContainedPageOfTheScanner) {
    CtlSimScanner scanner(R"({"serial": "SIM<00042>"})");
    const auto page = scanner.Folder() / "health.html";
    const CtlRun run = scanner.Run({"--json", "report", page.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Json()["file"], page.string());
    EXPECT_TRUE(run.Json()["verdict"].is_string());
    const std::string html = ReadReportPage(page);
    // rfind from position 0 can only match at the start, so the page must begin with the doctype.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("data:image/png;base64,"), std::string::npos);
    EXPECT_EQ(html.find("http:"), std::string::npos);
    EXPECT_EQ(html.find("https:"), std::string::npos);
    EXPECT_EQ(html.find("file:"), std::string::npos);
    // The serial holds angle brackets, and its bracketed part must not appear in the page as it
    // was given.
    EXPECT_EQ(html.find("<00042>"), std::string::npos);

    // The skip comes after every check on the file, so a missing browser skips only the
    // screenshot.
    if (!ExternalTool::Available("chromium")) {
        GTEST_SKIP() << "chromium is not installed (Debian package chromium): the page was "
                        "checked but not looked at in a browser";
    }
    const auto shots = TestPaths::BinaryDir() / "screenshots";
    std::filesystem::create_directories(shots);
    const auto shot = shots / "HealthReportPage.png";
    // Removing an old screenshot first lets the existence check below prove this run wrote it.
    std::filesystem::remove(shot);
    // The browser profile goes into the scanner's temporary folder.
    const auto result = ExternalTool::Run(
        "chromium",
        {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
         "--user-data-dir=" + (scanner.Folder() / "chromium").string(), "--window-size=1000,3200",
         "--screenshot=" + shot.string(), "file://" + page.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(std::filesystem::exists(shot)) << result.output;
}

TEST(CtlReport, RefusesAPageItCannotWriteBeforeAskingTheScanner) {
    CtlSimScanner scanner;
    const struct {
        std::string path;
        int status;
    } cases[] = {
        {(scanner.Folder() / "health.txt").string(), 2},
        {(scanner.Folder() / "missing" / "health.html").string(), 1},
    };
    // A wrong extension is bad usage (2), and a missing folder is a run error (1); in both cases
    // no file is created.
    for (const auto& c : cases) {
        const CtlRun run = scanner.Run({"report", c.path});
        EXPECT_EQ(run.status, c.status) << c.path << run.err;
        EXPECT_FALSE(std::filesystem::exists(c.path));
    }
    // report with no page path is bad usage.
    EXPECT_EQ(scanner.Run({"report"}).status, 2);
}

}  // namespace
