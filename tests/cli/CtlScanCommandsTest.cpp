/*
 * Exercises the scan command and its raw dump against the simulated scanner. Written bitmaps are
 * checked through ImageMagick's identify and the BMP header, and cases that need identify skip
 * when it is absent. The raw-dump cases switch the process's working folder with CurrentFolder,
 * since the dump writes relative names there. They read the adjustment page back with the raw
 * command before and after, so it can be compared. Hard links and FIFOs planted under the side
 * file's name must survive untouched.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "CtlRunner.h"

namespace {

// What ImageMagick's identify says about a file: "WIDTHxHEIGHT DEPTH"; empty when it cannot
// read the file or is not installed.
std::string Identify(const std::filesystem::path& file) {
    // The format yields width, height and depth. Single quotes guard the path from the shell, and
    // error output is discarded, so an unreadable file or a missing program gives an empty string.
    const std::string command = "identify -format '%wx%h %z' '" + file.string() + "' 2>/dev/null";
    std::string answer;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        // Reads the command's output to its end in 256-byte pieces; pclose then waits for the
        // command to finish.
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            answer += buffer;
        }
        pclose(pipe);
    }
    return answer;
}

bool HaveIdentify() {
    // command -v exits with 0 only when identify is found on the PATH.
    return std::system("command -v identify >/dev/null 2>&1") == 0;
}

// One operator action at time 0 puts paper on the simulated tray, so a scan has a sheet.
const char* const kScanPaperOnTray = R"({"operator": [{"at": 0, "action": "paperOnTray"}]})";

TEST(CtlScan, SimplexWritesOneGrayBitmapOfTheAskedSize) {
    if (!HaveIdentify()) {
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    }
    CtlSimScanner scanner(kScanPaperOnTray);
    const auto file = scanner.Folder() / "page.bmp";
    const CtlRun run = scanner.Run({"--json", "scan", "--dpi", "300", "--width", "500", "--length",
                                    "300", "--out", file.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Json()["front"]["width"], 500);
    EXPECT_EQ(run.Json()["front"]["height"], 300);
    // The width and height match the asked 500 and 300, and depth 8 is one 8-bit gray channel.
    EXPECT_EQ(Identify(file), "500x300 8");
}

TEST(CtlScan, DuplexWritesAFrontAndABackBitmap) {
    if (!HaveIdentify()) {
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    }
    CtlSimScanner scanner(kScanPaperOnTray);
    const auto file = scanner.Folder() / "sheet.bmp";
    const CtlRun run =
        scanner.Run({"--json", "scan", "--dpi", "300", "--duplex", "--out", file.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto result = run.Json();
    for (const char* side : {"front", "back"}) {
        const std::filesystem::path written = result[side]["file"].get<std::string>();
        // The --out name gets _front or _back before its extension, and the bare name itself is
        // not written.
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
    CtlSimScanner scanner(kScanPaperOnTray);
    const auto page = scanner.Folder() / "page.bmp";
    const CtlRun simplex = scanner.Run({"--json", "scan", "--color", "--dpi", "300", "--width",
                                        "500", "--length", "300", "--out", page.string()});
    ASSERT_EQ(simplex.status, 0) << simplex.err;
    EXPECT_EQ(simplex.Json()["color"], true);
    // identify reports depth per channel, so colour still shows 8; the bits per pixel are
    // therefore read from the header.
    EXPECT_EQ(Identify(page), "500x300 8");
    // 24 bits per pixel in the file header: three channels of 8 bits.
    std::ifstream bitmap(page, std::ios::binary);
    char header[30] = {};
    bitmap.read(header, sizeof header);
    // A BMP file header is 14 bytes; 14 more bytes into the info header comes the bits-per-pixel
    // field, whose low byte is at offset 28.
    EXPECT_EQ(static_cast<unsigned char>(header[28]), 24);

    const auto sheet = scanner.Folder() / "sheet.bmp";
    const CtlRun duplex = scanner.Run(
        {"--json", "scan", "--color", "--dpi", "300", "--duplex", "--out", sheet.string()});
    ASSERT_EQ(duplex.status, 0) << duplex.err;
    const auto result = duplex.Json();
    for (const char* side : {"front", "back"}) {
        const std::filesystem::path written = result[side]["file"].get<std::string>();
        EXPECT_EQ(written.filename(), std::string("sheet_") + side + ".bmp");
        EXPECT_EQ(Identify(written), std::to_string(result[side]["width"].get<int>()) + "x" +
                                         std::to_string(result[side]["height"].get<int>()) + " 8");
        // header is reused, and each side's first 30 bytes overwrite it.
        std::ifstream file(written, std::ios::binary);
        file.read(header, sizeof header);
        EXPECT_EQ(static_cast<unsigned char>(header[28]), 24) << side;
    }
}

TEST(CtlScan, AnEmptyTrayIsACommandErrorAndNothingIsWritten) {
    CtlSimScanner scanner;
    const auto file = scanner.Folder() / "page.bmp";
    const CtlRun run = scanner.Run({"scan", "--out", file.string()});
    // Without a configuration the simulated tray is empty, and the scan fails with 1.
    EXPECT_EQ(run.status, 1);
    // In a log the scan's adjustment says itself once; a newcomer is told where the simulated
    // scanner's paper goes.
    EXPECT_EQ(run.err,
              "Quick adjustment\nNo page was found in the feeder.\n"
              "The simulated scanner's tray is empty: 'hxd118ctl sim paper' puts paper on it.\n");
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Runs the test's commands in a folder of its own, as a user would in theirs.
class CurrentFolder {
public:
    // Saves the current folder before switching, and the destructor restores it, also when an
    // ASSERT ends the case early. The working folder is process-wide, so every in-process run sees
    // it.
    explicit CurrentFolder(const std::filesystem::path& folder)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

// Sorted, so the list compares equal whatever order the directory gives.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The raw dump writes its bitmap into the working folder as the desktop tool does, names it,
// leaves nothing when it fails, and leaves the scanner's adjustment page as it found it.
TEST(CtlScanRaw, NamesItsSideFilesAndLeavesTheScannerAsItWas) {
    // readPage reads 40 bytes of the adjustment page through a raw command, and setPage writes 40
    // given bytes; the bytes are used as they stand.
    const std::vector<std::string> readPage = {"--json", "raw", "E0 00 00 00 00 03 00 00 28 00",
                                               "--in", "40"};
    const std::vector<std::string> setPage = {
        "raw", "E1 00 00 00 00 03 00 00 28 00", "--out",
        "78 78 78 00 0A 0A 0A 00 03 84 03 84 03 84 00 00 00 00 00 00 "
        "78 78 78 00 0A 0A 0A 00 03 84 03 84 03 84 00 00 00 00 00 00"};
    // Each pass uses a new scanner; the failing one gets a fault through the simulator
    // configuration.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "succeeding");
        CtlSimScanner scanner(fails ? R"({"operator": [{"at": 0, "action": "paperOnTray"}],
                        "faults": [{"kind": "sense", "command": "28/00", "sense": [3, "80", 1]}]})"
                                    : kScanPaperOnTray);
        scanner.UseKey("EGRET");  // raw is the factory or administrator level's
        // Writing a known page first gives the comparison after the dump a fixed value.
        ASSERT_EQ(scanner.Run(setPage).status, 0);
        const std::string page = scanner.Run(readPage).Json()["data"];
        const auto work = scanner.Folder() / "work";
        std::filesystem::create_directories(work);
        // From here the process works in work, until inWork is destroyed at the end of this pass.
        CurrentFolder inWork(work);

        // The relative output name resolves against work.
        const CtlRun run = scanner.Run({"--json", "scan", "raw", "--out", "dump.tif"});
        // The page is read back in both passes: a failed dump must also leave it as it was.
        EXPECT_EQ(scanner.Run(readPage).Json()["data"], page);
        if (fails) {
            EXPECT_EQ(run.status, 1) << run.out;
            EXPECT_TRUE(FilesIn(work).empty());
        } else {
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.Json()["file"], "dump.tif");
            // Only the side file, named with a ./ prefix, and the dump appear in work.
            EXPECT_EQ(run.Json()["side_files"], nlohmann::json::array({"./shading.bmp"}));
            EXPECT_EQ(FilesIn(work), (std::vector<std::string>{"dump.tif", "shading.bmp"}));
        }
    }
}

// The dump's bitmap goes under a name the tool picks: a hard link someone made under it is
// not parted from its other name, and a FIFO is not replaced; the dump says why and writes
// nothing.
TEST(CtlScanRaw, ASideFileNameThatIsNoOwnFileIsNotReplaced) {
    // Each case plants under shading.bmp something that is not a plain file of its own, together
    // with the reason the error must give.
    const struct {
        const char* name;
        const char* why;
    } cases[] = {{"hard link", "it has another name (a hard link)"},
                 {"FIFO", "it is a FIFO (named pipe)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CtlSimScanner scanner(kScanPaperOnTray);
        scanner.UseKey("EGRET");
        const auto work = scanner.Folder() / "work";
        std::filesystem::create_directories(work);
        // The victim lies outside work, so only its other name is inside.
        const auto victim = scanner.Folder() / "victim.bmp";
        std::ofstream(victim) << "keep me";
        if (std::string(c.name) == "FIFO") {
            ASSERT_EQ(::mkfifo((work / "shading.bmp").c_str(), 0600), 0);
        } else {
            std::filesystem::create_hard_link(victim, work / "shading.bmp");
        }
        CurrentFolder inWork(work);

        const CtlRun run = scanner.Run({"scan", "raw", "--out", "dump.tif"});
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.err.find("shading.bmp: " + std::string(c.why)), std::string::npos) << run.err;
        // Only the planted name remains: no dump file is written once the side file is refused.
        EXPECT_EQ(FilesIn(work), std::vector<std::string>{"shading.bmp"});
        std::ifstream kept(victim);
        // The victim's content is unchanged.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
        if (std::string(c.name) == "FIFO") {
            EXPECT_TRUE(std::filesystem::is_fifo(work / "shading.bmp"));
        } else {
            // The count is still 2: the link in work was neither removed nor replaced.
            EXPECT_EQ(std::filesystem::hard_link_count(victim), 2u);
        }
    }
}

TEST(CtlScan, BadOptionsAreBadUsage) {
    CtlSimScanner scanner(kScanPaperOnTray);
    // The cases are, in order: no --out, refused resolutions, duplex at 200 dpi, a width with
    // duplex, a zero width, both gray and colour, and raw without --out.
    const std::vector<std::vector<std::string>> cases = {
        {"scan"},
        // The raw line formats exist at 300 and 600 dpi only.
        {"scan", "--dpi", "99", "--out", "x.bmp"},
        {"scan", "--dpi", "200", "--duplex", "--out", "x.bmp"},
        {"scan", "--dpi", "400", "--out", "x.bmp"},
        {"scan", "--dpi", "601", "--out", "x.bmp"},
        {"scan", "--dpi", "1200", "--out", "x.bmp"},
        {"scan", "--duplex", "--width", "100", "--out", "x.bmp"},
        {"scan", "--width", "0", "--out", "x.bmp"},
        {"scan", "--gray", "--color", "--out", "x.bmp"},
        {"scan", "raw"},
    };
    // Each case must be refused as bad usage; the counter check after the loop then shows no sheet
    // was fed.
    for (const auto& args : cases) {
        const CtlRun run = scanner.Run(args);
        EXPECT_EQ(run.status, 2) << run.err;
    }
    // Nothing was fed.
    EXPECT_EQ(scanner.Run({"--json", "counters"}).Json()["total_count"], 0);
}

}  // namespace
