/*
 * Tests CDconCheckLogic on the simulated scanner. The tests cover its LED toggles and the pattern
 * bytes they send, the status word a background worker keeps polling, preview scans saved as a
 * bitmap in the temp folder, and the command order when closing. Commands are picked out of the
 * fixture's log by their first and third bytes. Each Sent() call drains the log, so a check sees
 * only what was sent since the last call, and background results are awaited with WaitFor.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "service/CDconCheckLogic.h"
#include "service/ServiceLogicFixture.h"
#include "support/ExternalTool.h"

namespace {

// Bit 31 of the status word follows the stop key, so a pressed key sets 80000000h.
constexpr int kStopBit = 31;

// The LED pattern bytes (byte 0 of FF 53h) among the commands, in order.
std::vector<int> LedPatterns(const std::vector<SimLogEntry>& log) {
    std::vector<int> patterns;
    for (const auto& entry : log) {
        if (entry.cdb.size() > 2 && entry.cdb[0] == 0xFF && entry.cdb[2] == 0x53 &&
            !entry.dataOut.empty()) {
            patterns.push_back(entry.dataOut[0]);
        }
    }
    return patterns;
}

// Width, height and bits per pixel of a bitmap file, as Python's own reading of the headers
// gives them; empty when it is not a bitmap.
std::string BitmapGeometry(const std::filesystem::path& file) {
    // The script asserts the BM signature and that the size field at offset 2 equals the file
    // length. It then unpacks width, height, planes and bit count from offset 18; a failed assert
    // gives a non-zero exit and so an empty string.
    const auto result = ExternalTool::RunPython(
        "import struct, sys\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "assert d[:2] == b'BM' and struct.unpack_from('<I', d, 2)[0] == len(d)\n"
        "w, h, planes, bits = struct.unpack_from('<iiHH', d, 18)\n"
        "print('%dx%dx%d' % (w, h, bits))\n",
        {file.string()});
    // Keeps only the first output line, in the form "WxHxB".
    return result.exitCode == 0 ? result.output.substr(0, result.output.find('\n')) : "";
}

bool WaitFor(const std::function<bool()>& condition) {
    // Polls every 5 ms for up to 5 seconds and returns false on timeout, so a stuck worker fails
    // the assertion instead of hanging the test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

class DconCheckLogicTest : public ServiceLogicTest {
protected:
    void StartWithPaper(const std::string& extra = "") {
        // The extra text is spliced in before the closing brace, so it must start with a comma.
        Start(R"({"operator": [{"at": 0, "action": "paperOnTray"}])" + extra + "}");
        // Sets the temp folder to the fixture's, which is where Preview() looks.
        Scanner().Acquisition().SetTempFolder(folder_.Path());
        Sent();
    }
    std::filesystem::path Preview() const { return folder_.Path() / "PreViewFront.bmp"; }
};

TEST_F(DconCheckLogicTest, PreviewSizeIsAnA4SheetAtTheResolution) {
    struct Case {
        int x, y, width, length;
    };
    // The sizes match an A4 sheet of 210 x 297 mm: 297 / 25.4 = 11.69 inches, so 100 dpi gives
    // 1169 lines, and 210 mm at 300 dpi gives 2480 dots.
    for (const Case& c : {Case{300, 100, 2480, 1169}, Case{300, 300, 2480, 3507},
                          Case{600, 400, 4960, 4677}, Case{600, 600, 4960, 7015}}) {
        const auto size = CDconCheckLogic::PreviewSize(c.x, c.y);
        EXPECT_EQ(size.width, c.width) << c.x << " x " << c.y;
        EXPECT_EQ(size.length, c.length) << c.x << " x " << c.y;
    }
}

// Opening darkens both sides; a colour switched on sends the pattern once with the first
// side as it was and once with it; switched off, one pattern; the first side then stays in.
TEST_F(DconCheckLogicTest, LedTogglesSendTheirPatternsInOrder) {
    Start();
    Sent();
    CDconCheckLogic logic(Scanner());
    // Constructing the logic sends the all-dark pattern once.
    EXPECT_EQ(LedPatterns(Sent()), (std::vector<int>{0x00}));

    struct Step {
        CLED::Colour colour;
        bool pressed;
        std::vector<int> patterns;
    };
    // The lit colours add up in the pattern: green gives 20h, green and blue give 30h, and
    // dropping green leaves 10h.
    const Step steps[] = {
        {CLED::Colour::Red, true, {0x00, 0x40}},   {CLED::Colour::Red, false, {0x00}},
        {CLED::Colour::Green, true, {0x20, 0x20}}, {CLED::Colour::Blue, true, {0x30, 0x30}},
        {CLED::Colour::Green, false, {0x10}},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(logic.ToggleLed(step.colour), step.pressed);
        EXPECT_EQ(LedPatterns(Sent()), step.patterns);
        EXPECT_FALSE(logic.Leds().SecondSide());
    }
}

TEST_F(DconCheckLogicTest, StatusFollowsTheKeysAndAFailedReadShowsNothing) {
    // Every status read fails, so Status stays 0 even with the key pressed and the sensor covered.
    Start(R"({"faults": [{"kind": "sense", "command": "FF/52", "use": 1, "times": 1000000,
                          "sense": [4, "44", 0]}]})");
    sim_->SetKey(kStopBit, true);
    sim_->SetRegistrationSensorCovered(true);
    {
        CDconCheckLogic failing(Scanner());
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        EXPECT_EQ(failing.Status(), 0u);
    }
    StartFresh("{}");
    CDconCheckLogic logic(Scanner());
    sim_->SetKey(kStopBit, true);
    sim_->SetRegistrationSensorCovered(true);
    // With the stop key's bit 31 set, the remaining 2h comes from the covered registration sensor;
    // releasing the key must then clear bit 31.
    ASSERT_TRUE(WaitFor([&] { return logic.Status() == 0x80000002u; }));
    sim_->SetKey(kStopBit, false);
    ASSERT_TRUE(WaitFor([&] { return (logic.Status() & 0x80000000u) == 0; }));
    // Stop returns true for a running worker and leaves it stopped.
    EXPECT_TRUE(logic.Worker().Stop());
    EXPECT_FALSE(logic.Worker().Running());
}

TEST_F(DconCheckLogicTest, PreviewScansTheSheetIntoABitmapAndCanRunAgain) {
    StartWithPaper();
    CDconCheckLogic logic(Scanner());
    // 100dpi in colour: 300 x 100 dpi.
    EXPECT_EQ(logic.RunPreview(0, 0), std::nullopt);
    EXPECT_TRUE(logic.PreviewAvailable());
    // 2480 x 1169 is PreviewSize(300, 100), with 24 bits per pixel for colour.
    EXPECT_EQ(BitmapGeometry(Preview()), "2480x1169x24");
    // The preview leaves the scanner set to three samples per pixel and simplex, with both further
    // values at 128.
    EXPECT_EQ(Scanner().samplesPerPixel, 3);
    EXPECT_EQ(Scanner().duplex, 0);
    EXPECT_EQ(Scanner().furtherValues[0], 128);
    EXPECT_EQ(Scanner().furtherValues[1], 128);

    // The second, at 300dpi in gray, on the window's worker thread.
    ASSERT_TRUE(logic.StartPreview(4, 1));
    // Starting a preview makes the previous one unavailable until the new one is done.
    EXPECT_FALSE(logic.PreviewAvailable());
    EXPECT_FALSE(logic.StartPreview(4, 1)) << "one preview at a time";
    ASSERT_TRUE(WaitFor([&] { return !logic.PreviewRunning(); }));
    EXPECT_EQ(logic.TakePreviewError(), std::nullopt);
    EXPECT_TRUE(logic.PreviewAvailable());
    // Gray gives 8 bits per pixel at 300 x 300 dpi.
    EXPECT_EQ(BitmapGeometry(Preview()), "2480x3507x8");
}

TEST_F(DconCheckLogicTest, FailedPreviewReportsTheErrorAndStaysUnavailable) {
    StartWithPaper();
    // An open cover makes the scan fail on the worker.
    sim_->SetCoverOpen(true);
    CDconCheckLogic logic(Scanner());
    ASSERT_TRUE(logic.StartPreview(0, 1));
    ASSERT_TRUE(WaitFor([&] { return !logic.PreviewRunning(); }));
    // TakePreviewError hands the error over once and then clears it.
    const auto error = logic.TakePreviewError();
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
    EXPECT_FALSE(std::filesystem::exists(Preview()));
    EXPECT_EQ(logic.TakePreviewError(), std::nullopt) << "reported once";

    sim_->SetCoverOpen(false);
    EXPECT_FALSE(logic.PreviewAvailable());
    EXPECT_FALSE(logic.StartPreview(0, 1)) << "until the window is closed";
}

// The name is fixed and the folder the tool's own: a link planted there must not lead the
// preview into another file.
TEST_F(DconCheckLogicTest, PreviewDoesNotFollowALinkPlantedUnderItsName) {
    StartWithPaper();
    const auto victim = folder_.Path() / "victim.txt";
    std::ofstream(victim) << "keep me";
    std::filesystem::create_symlink(victim, Preview());
    CDconCheckLogic logic(Scanner());
    EXPECT_EQ(logic.RunPreview(0, 1), std::nullopt)
        << "a file that cannot be saved is not reported";
    EXPECT_TRUE(logic.PreviewAvailable());
    // The link is left in place and the victim file keeps its text, so the preview wrote through
    // neither of them.
    EXPECT_TRUE(std::filesystem::is_symlink(Preview()));
    std::ifstream in(victim);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

// Closing reads the pending texts away (at most 100 reads), then LEDs off, flatbed and
// pickup motor stopped; the main motor never ran and gets nothing.
TEST_F(DconCheckLogicTest, ClosingDrainsPendingTextsThenStopsTheActuatorsInOrder) {
    struct Case {
        int pending;
        int reads;
    };
    // Each case gives the number of pending texts and the reads expected: one read more than the
    // pending count, up to 100, so 130 texts stop at 100 reads.
    for (const Case& c : {Case{0, 1}, Case{3, 4}, Case{130, 100}}) {
        std::string texts;
        for (int i = 0; i < c.pending; ++i) {
            // Builds a JSON list such as "JAM 1000","JAM 1001".
            texts += std::string(i == 0 ? "" : ",") + "\"JAM " + std::to_string(1000 + i) + "\"";
        }
        StartFresh(R"({"pendingTexts": [)" + texts + "]}");
        Sent();
        {
            CDconCheckLogic logic(Scanner());
            logic.Close();
            const auto closed = Sent();
            EXPECT_EQ(Count(closed, 0x28), c.reads) << c.pending << " pending";
            // Stopping the worker and leaving the scope destroy the logic before the second log is
            // taken.
            logic.Worker().Stop();
        }
        std::vector<std::pair<int, int>> after;
        for (const auto& entry : Sent()) {
            // Skips FF/52, which the status worker sends, and keeps the other FF commands with
            // their first data byte, or -1 when there is none.
            if (entry.cdb.size() > 2 && entry.cdb[0] == 0xFF && entry.cdb[2] != 0x52) {
                after.emplace_back(entry.cdb[2], entry.dataOut.empty() ? -1 : entry.dataOut[0]);
            }
        }
        // These three commands appear only after the reads counted in closed, and in this order.
        EXPECT_EQ(after,
                  (std::vector<std::pair<int, int>>{{0x53, 0x00}, {0x5F, 0x00}, {0x5E, 0x00}}));
    }
}
