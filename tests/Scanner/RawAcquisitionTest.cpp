/*
 * Tests of raw acquisition against a simulated HXD-118 and against a scripted transport. They
 * cover averaged reference strips, full sheet scans with front and back alignment, the edge
 * search, and the raw dump with its files. AcquisitionOnSimulator drives the simulator at 300 dpi
 * duplex gray with a fixed analog set-up, so Start must come before SetAnalog or Strip.
 * AcquisitionScripted feeds exact packed line bytes through canned replies, so Prepare must come
 * before any read. Several tests read the scanner's command log, notice queue or wait clock to
 * check side effects, not only the returned data.
 */
#include "Scanner/adjust/CRawAcquisition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CEdgeSearch.h"
#include "ScannerFixture.h"
#include "base/CMemoryProfileStore.h"
#include "commands/CCDB_AdjustData.h"
#include "commands/CServiceData.h"
#include "commands/Commands.h"
#include "commands/IssueCommand.h"
#include "scan/CMessageString.h"
#include "scan/CPixelTrim.h"
#include "scan/CRawLineFormat.h"
#include "sim/CRawLinePacker.h"
#include "sim/CSimDummyCells.h"
#include "sim/CSimLineFormat.h"
#include "sim/CSimScanner.h"
#include "support/ScriptedTransport.h"
#include "support/SimCommandObject.h"
#include "support/TestPaths.h"

namespace {

// The scanner object in front of a simulated HXD-118, set up for 300 dpi gray duplex
// reference reads with a fixed analog set-up.
class AcquisitionOnSimulator : public scanner_test::ScannerOnSimulator {
protected:
    // The default "{}" leaves the simulator's own configuration. Tests that need a sensor type,
    // chart or fault pass JSON that the base fixture hands on.
    void Start(const std::string& configJson = "{}") {
        ScannerOnSimulator::Start(configJson);
        // A fatal failure in the base start may leave no usable scanner_. The set-up below
        // dereferences it, so it is skipped and the test's own ASSERTs report the failure.
        if (HasFatalFailure()) {
            return;
        }
        scanner_test::UseDuplexAt300(*scanner_);
        SetAnalog(120, 10, 900);
    }

    // The gain, offset and LED drive go through SetFixedLight. Sending the adjustment data
    // afterwards makes sheet scans use these values, not only reference strips.
    void SetAnalog(Byte gain, Byte offset, std::uint16_t led) {
        scanner_test::SetFixedLight(*scanner_, gain, offset, led);
        // Document scans light the sheet with what the scanner was last sent.
        scanner_->SendAdjustmentData();
    }

    // The mode stays set on the scanner after the call. The tests use 255 for a dark read and 253
    // or 254 for a lit plate.
    CSumBuf Strip(std::int32_t mode) {
        scanner_->acquisitionMode = mode;
        CSumBuf buffer;
        scanner_->Acquisition().ReadEightLineStrip(buffer);
        return buffer;
    }

    // The column is walked from the top, and the result is the first row strictly above the
    // threshold, or -1 if none is. Only the byte at PixelAddress is read, so for planar colour
    // images the caller picks the plane through x.
    static int FirstBrightLine(const CImage& image, int x, int threshold) {
        for (int y = 0; y < image.height; ++y) {
            if (*image.PixelAddress(x, y) > threshold) {
                return y;
            }
        }
        return -1;
    }
};

}  // namespace

TEST_F(AcquisitionOnSimulator, ReferenceStripIsTrimmedAveragedAndFollowsTheLight) {
    Start(R"({"sensorType": 2})");
    const CSumBuf lit = Strip(253);
    // Sensor type 2 at 300 dpi: 2592 raw, 2552 kept pixels per side.
    ASSERT_EQ(lit.Columns(), 2u * 2552u);
    // A count of one goes with the "averaged" in the test's name: the eight lines come back as one
    // mean line, not a sum.
    EXPECT_EQ(lit.Count(), 1u);
    const CSumBuf dark = Strip(255);
    // Maximum against Minimum makes this hold for every column, not just on average.
    EXPECT_LT(dark.Maximum(), lit.Minimum()) << "darkness must read below the lit plate everywhere";

    // More gain: higher; higher offset: lower; enough light and gain: the converter's top.
    SetAnalog(160, 10, 900);
    EXPECT_GT(Strip(253).MeanOfAll(), lit.MeanOfAll());
    SetAnalog(120, 30, 900);
    EXPECT_LT(Strip(253).MeanOfAll(), lit.MeanOfAll());
    // Full gain, zero offset and a large LED drive saturate the converter.
    SetAnalog(255, 0, 8191);
    // 4095 is the top of a 12-bit sample, and checking the Minimum means every column reached it.
    EXPECT_EQ(Strip(253).Minimum(), 4095u);
}

// The test name's window 253 is the value 0xFD that the SCAN command is checked to carry below.
TEST_F(AcquisitionOnSimulator, ReferenceStripScansWindow253ForTheConfiguredLines) {
    Start();
    CMemoryProfileStore profile;
    profile.SetInt("Scanner", "AdjustScanLine", 16);
    // The profile is a local that outlives every acquisition call in this test.
    scanner_->Acquisition().SetProfileStore(&profile);
    scanner_->acquisitionMode = 0;
    // Clearing the log means only commands from this reference strip are inspected.
    sim_->ClearCommandLog();
    CSumBuf buffer;
    scanner_->Acquisition().ScanReferenceStrip(buffer);
    EXPECT_EQ(buffer.Columns(), 2u * 2552u);
    // The length comes from the profile's AdjustScanLine of 16, not from the acquisition mode.
    EXPECT_EQ(scanner_->length, 16);
    EXPECT_EQ(scanner_->acquisitionMode, 0) << "the mode is only used for the one SCAN";
    bool scanned = false;
    for (const SimLogEntry& entry : sim_->CommandLog()) {
        // 0x1B is the SCAN command byte, and its data out must be the window byte 0xFD (253)
        // twice.
        if (entry.cdb[0] == 0x1B) {
            EXPECT_EQ(entry.dataOut, (std::vector<Byte>{0xFD, 0xFD}));
            scanned = true;
        }
    }
    EXPECT_TRUE(scanned);
}

// The planted ratio is sheetWhite over a rippled backing. At column 0, xMm is 0 and the sine is 0,
// so the expected ratio is 0.9 / 0.6 = 1.5.
TEST_F(AcquisitionOnSimulator, SheetOverThePlateRaisesEachColumnByItsSheetToBackingRatio) {
    Start(R"({"imaging": {"chart": {"sheetWhite": 0.9, "backingWhite": 0.6, "backingRipple": 0.1,
                                     "ripplePeriodMm": 40}}})");
    const CSumBuf dark = Strip(255);
    const CSumBuf plate = Strip(254);

    // A sheet held over the plate hides it from the sensors.
    sim_->SetPaperOnTray(true);
    // The object-position command with paper on the tray brings the sheet over the plate before
    // the third strip is read.
    commands::Issue(*scanner_, commands::ObjectPosition(commands::kObjectPositionFeed));
    const CSumBuf sheet = Strip(254);

    for (std::size_t k : {0u, 300u, 700u, 1276u, 2000u, 2551u}) {
        const double xMm = k * 25.4 / 300;
        const double expected =
            0.9 / (0.6 * (1.0 + 0.1 * std::sin(2.0 * 3.141592653589793 * xMm / 40.0)));
        const double measured =
            (static_cast<double>(sheet[k]) - dark[k]) / (static_cast<double>(plate[k]) - dark[k]);
        // The tolerance is 1% of the planted ratio at each column.
        EXPECT_NEAR(measured, expected, 0.01 * expected) << "column " << k;
    }
}

TEST_F(AcquisitionOnSimulator, ColourReferenceStripKeepsThePlanesApart) {
    Start();
    // The LED drives set below reach the strip directly through workingLeds, without SetAnalog.
    scanner_->samplesPerPixel = 3;
    CScannerCorvid& s = *scanner_;
    for (tagLEDSET& set : s.workingLeds) {
        set.Red = 900;
        set.Green = 0;
        set.Blue = 900;
    }
    const CSumBuf buffer = Strip(254);
    // Three planes of two sides of 2552 kept pixels give 15312 columns.
    ASSERT_EQ(buffer.Columns(), 3u * 2u * 2552u);
    CSumBuf red, green, blue;
    buffer.SplitThirds(red, green, blue);
    // Green is driven with 0, so every red and blue column must read above the brightest green
    // column. That only holds if the planes stay apart.
    EXPECT_GT(red.Minimum(), green.Maximum());
    EXPECT_GT(blue.Minimum(), green.Maximum());
}

TEST_F(AcquisitionOnSimulator, DuplexSheetWithSensorCorrectionAlignsFrontAndBack) {
    // The back sensor sits 30 lines (300 dpi) before the front: it sees every line earlier.
    Start(R"({"sensorPositionCorrection": -2540, "imaging": {"chart": {"topErrorMm": 3.0}}})");
    sim_->SetPaperOnTray(true);
    CImage front, back;
    scanner_->Acquisition().ScanDuplexSheet(front, back, true);
    ASSERT_GT(front.height, 1000);
    EXPECT_EQ(front.height, back.height);
    EXPECT_EQ(front.width, 2808);
    const int x = 1200;
    const int threshold = (*front.PixelAddress(x, 1000) + *front.PixelAddress(x, 0)) / 2;
    const int frontEdge = FirstBrightLine(front, x, threshold);
    EXPECT_EQ(frontEdge, 35 - 30) << "the front starts at line 30 of the scan";
    EXPECT_EQ(FirstBrightLine(back, x, threshold), frontEdge);
    // An aligned duplex scan must leave no notice behind.
    EXPECT_TRUE(scanner_->NoticeQueue().IsEmpty());

    // Without correction the whole scan goes to the front.
    sim_->SetPaperOnTray(true);
    CImage whole, unused;
    scanner_->Acquisition().ScanDuplexSheet(whole, unused, false);
    // Uncorrected, both sides sit side by side in one image, 2 x 2808 wide, and column 1200 still
    // lies in the front half.
    EXPECT_EQ(whole.width, 2 * 2808);
    EXPECT_EQ(FirstBrightLine(whole, x, threshold), 35);
}

TEST_F(AcquisitionOnSimulator, ColourDuplexSheetAlignsFrontAndBackInEveryPlane) {
    Start(R"({"sensorPositionCorrection": -2540, "imaging": {"chart": {"topErrorMm": 3.0}}})");
    sim_->SetPaperOnTray(true);
    CImage front, back;
    // Each plane is lit by one LED alone: twice the drive keeps blue well above the backing.
    SetAnalog(120, 10, 1800);
    scanner_->Acquisition().ScanDuplexSheet(front, back, true, 3);
    ASSERT_GT(front.height, 1000);
    EXPECT_EQ(front.height, back.height);
    for (const CImage* side : {&front, &back}) {
        EXPECT_EQ(side->width, 2808);
        EXPECT_EQ(side->samplesPerPixel, 3);
        // bytesPerLine equals the width with three samples per pixel. Each row therefore holds the
        // planes one after another, and plane p of column x is read at x + p x bytesPerLine.
        EXPECT_EQ(side->bytesPerLine, 2808);
        // Together with the planar addressing, this check keeps every PixelAddress read below
        // inside the buffer.
        ASSERT_GE(side->BufferSize(), std::size_t(side->Stride()) * std::size_t(side->height));
    }
    // Every plane of both sides has the top edge where the gray scan has it; a plane copied
    // from the wrong place would show the backing (or another side) there instead.
    const int x = 1200;
    for (int plane = 0; plane < 3; ++plane) {
        SCOPED_TRACE("plane " + std::to_string(plane));
        for (const CImage* side : {&front, &back}) {
            const std::uint8_t* sheet = side->PixelAddress(x + plane * side->bytesPerLine, 1000);
            const std::uint8_t* backing = side->PixelAddress(x + plane * side->bytesPerLine, 0);
            // The sheet must be clearly brighter than the backing in every plane, or the midpoint
            // threshold below would not separate them.
            ASSERT_GT(*sheet, *backing + 10);
            int edge = -1;
            // The edge is reset to -1 on each row that fails, so the loop stops at the first row
            // above the midpoint and ends at -1 if no row passes.
            for (int y = 0; y < side->height && edge < 0; ++y) {
                edge = side->PixelAddress(x + plane * side->bytesPerLine, y)[0] >
                               (*sheet + *backing) / 2
                           ? y
                           : -1;
            }
            // This is 35 raw lines minus the 30-line correction, the same as in the gray duplex
            // test.
            EXPECT_EQ(edge, 35 - 30);
        }
    }
}

TEST_F(AcquisitionOnSimulator, SheetScanKeepsTheFrontOfTheRequestedWidth) {
    Start(R"({"imaging": {"chart": {"topErrorMm": 2.0}}})");
    sim_->SetPaperOnTray(true);
    scanner_->duplex = 0;
    const std::unique_ptr<CImage> image =
        scanner_->Acquisition().ScanSheet(0, 0, 2480, 3507, 300, 300, true, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2480);
    // The test checks only a lower bound on the height, not the exact count.
    EXPECT_GT(image->height, 3400);
    const int threshold = (*image->PixelAddress(1200, 1000) + *image->PixelAddress(1200, 0)) / 2;
    // The topErrorMm of 2.0 gives 2.0 x 300 / 25.4 = 23.6, so the first bright line is 24.
    EXPECT_EQ(FirstBrightLine(*image, 1200, threshold), 24);
}

TEST_F(AcquisitionOnSimulator, ScannerErrorDuringASheetScanStopsTheEngine) {
    Start();
    // No paper on the tray.
    EXPECT_THROW(scanner_->Acquisition().ScanSheet(0, 0, 2480, 100, 300, 300, false, false),
                 CCmdError);
    // After the failed scan the engine must be idle and hold no queued image, so a later scan
    // starts clean.
    EXPECT_FALSE(scanner_->ScanEngine().Busy());
    EXPECT_TRUE(scanner_->ScanEngine().ImageQueue().IsEmpty());
}

namespace {

using scanner_test::ScannerFixture;

// 12-bit simplex gray lines of sensor type 0 at 600 dpi whose kept pixels all hold `value`.
std::vector<Byte> ReferenceLines(double lines, std::uint16_t value) {
    // The simulator's cell layout for sensor type 0 at 600 dpi decides where the dummy pixels go
    // and how wide a packed line is.
    const CSimDummyCells cells = *CSimDummyCells::For(0, 600);
    const CSimLineFormat format(cells.Cells(), false, 12, 1, false);
    const std::vector<std::uint16_t> kept(static_cast<std::size_t>(cells.ImageCells()), value);
    // Every dummy cell is filled with 4000, far above any kept value used in these tests, so
    // untrimmed dummies would show in Maximum.
    const std::vector<std::uint16_t> raw =
        CRawLinePacker::InsertDummies<std::uint16_t>(cells, kept, 1, 4000);
    std::vector<Byte> line(format.LineBytes());
    CRawLinePacker::PackLine(format, raw.data(), line.data());
    // Whole lines, then half a line when `lines` has a half.
    const int whole = static_cast<int>(lines);
    std::vector<Byte> data;
    for (int y = 0; y < whole; ++y) {
        data.insert(data.end(), line.begin(), line.end());
    }
    if (lines != whole) {
        data.insert(data.end(), line.begin(), line.begin() + static_cast<long>(line.size() / 2));
    }
    return data;
}

// Canned replies stand in for the scanner. Reads of service data return a page whose byte 60 is
// the sensor type byte, and each matching image-data read gets `data`, allowed to come back short.
class AcquisitionScripted : public ScannerFixture {
protected:
    void Prepare(Byte sensorTypeByte, std::vector<Byte> data) {
        Connect();
        CServiceData page;
        page[60] = sensorTypeByte;
        sti->Always(commands::ReadServiceData()).Reply(page);
        sti->Always(
               [](const ScriptedTransport::Exchange& e) {
                   // Only READ commands (0x28) whose data type byte cdb[2] is 0 get the image
                   // bytes.
                   return e.cdb[0] == 0x28 && e.cdb[2] == 0;
               },
               "image data")
            .ReplyShort(std::move(data));
        CScannerCorvid& s = *scanner;
        s.dataOrder = 16;
        s.duplex = 0;
        s.samplesPerPixel = 1;
        s.maxWidth = 5616;
        s.SetResolution(600);
        s.acquisitionMode = 254;
    }
};

}  // namespace

TEST_F(AcquisitionScripted, PartialLastLineIsDroppedAndDummyPixelsTrimmed) {
    // Ten lines of 100, half a line of the dummy level after them.
    std::vector<Byte> data = ReferenceLines(10, 100);
    const std::vector<Byte> half = ReferenceLines(0.5, 4000);
    data.insert(data.end(), half.begin(), half.end());
    Prepare(0, data);
    CSumBuf buffer;
    scanner->Acquisition().ReadEightLineStrip(buffer);
    // The 5104 columns are the kept pixels of the 600 dpi lines.
    ASSERT_EQ(buffer.Columns(), 5104u);
    EXPECT_EQ(buffer.Minimum(), 100u);
    // Both ends at 100 show that the half line of 4000 was dropped and that no 4000-level dummy
    // pixel was kept.
    EXPECT_EQ(buffer.Maximum(), 100u);
    EXPECT_EQ(scanner->SensorType(), 0);
}

TEST_F(AcquisitionScripted, UnknownSensorTypeByteKeepsTheTypeAndOtherResolutionsFail) {
    // Byte 7 is not a known sensor type, and the expectations below show the scanner keeps type 0.
    Prepare(7, ReferenceLines(2, 50));
    CSumBuf buffer;
    scanner->Acquisition().ReadEightLineStrip(buffer);
    EXPECT_EQ(scanner->SensorType(), 0);
    EXPECT_EQ(buffer.Columns(), 5104u);

    // The later read is expected to fail at 400 dpi, which shows that the trim has no layout for
    // this resolution.
    scanner->SetResolution(400);
    try {
        scanner->Acquisition().ReadEightLineStrip(buffer);
        FAIL() << "a 400 dpi reference read was trimmed";
    } catch (const CCmdError& error) {
        EXPECT_EQ(error.Message(), "Software error");
    }
}

TEST_F(AcquisitionScripted, PaperThatNeverLeavesIsReportedAfter101Polls) {
    // There are ten 5616-byte lines of zeros. The scan state flag reads 0 on every poll, so the
    // sheet never counts as gone.
    Prepare(0, std::vector<Byte>(5616 * 10));
    sti->Always(commands::ReadScanStateFlag()).Reply(std::vector<Byte>{0});
    scanner->duplex = 0;
    const auto image = scanner->Acquisition().ScanSheet(0, 0, 5616, 10, 600, 600, false, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->height, 10);
    int polls = 0;
    for (const auto& exchange : sti->Log()) {
        // Only exchanges whose whole CDB equals the scan-state poll are counted.
        polls += exchange.cdb == commands::ReadScanStateFlag().Vector() ? 1 : 0;
    }
    EXPECT_EQ(polls, 101);
    // The polls are spread over two seconds of the scanner's wait clock, the time a sheet
    // has to run out of the path.
    EXPECT_EQ(time->Now(), std::chrono::milliseconds(2000));
    const auto notice = scanner->NoticeQueue().Get(false);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(static_cast<const CMessageString&>(*notice).Text(),
              "Erro wait paper eject process is time limitation.");
}

TEST(EdgeSearchTest, EdgesAreFoundFromEitherEndAndLogged) {
    std::vector<std::string> log;
    // Every log line the search writes lands in `log`, so the test can read the last message.
    const CEdgeSearch search([&log](const std::string& line) { log.push_back(line); });
    std::vector<std::uint8_t> line(100, 20);
    std::fill(line.begin() + 40, line.begin() + 70, 200);  // a sheet from 40 to 69

    // The step is found at 40, and the logged position is 38. Return value and log text are
    // checked separately.
    EXPECT_EQ(search.TopEdge({line.data(), line.size(), 0}, 20, 2, 2), 40);
    EXPECT_EQ(log.back(), "SearchTopEdge found an edge 38(diff = 180).\n");
    // Seen from the end, the step at 71 lies 29 samples in.
    EXPECT_EQ(search.BottomEdge({line.data(), line.size(), 0}, 20, 2, 2), 29);
    EXPECT_EQ(log.back(), "SearchBtmEdge found an edge 71(diff = 180).\n");
    // Polarity 1 looks for the opposite steps.
    EXPECT_EQ(search.TopEdge({line.data(), line.size(), 1}, 20, 2, 2), 70);
    EXPECT_EQ(search.BottomEdge({line.data(), line.size(), 1}, 20, 2, 2), 59);

    const std::size_t before = log.size();
    // A span of 5 needs at least 2 x 5 + 1 = 11 samples. Ten samples give 0 and no log line.
    EXPECT_EQ(search.TopEdge({line.data(), 10, 0}, 20, 2, 5), 0);
    EXPECT_EQ(log.size(), before) << "a line shorter than 2 x span + 1 is not searched";

    const std::vector<std::uint8_t> flat(100, 20);
    EXPECT_EQ(search.BottomEdge({flat.data(), flat.size(), 0}, 20, 2, 2), 0);
    // A failed bottom search logs the text "SearchTopEdge failed", as written.
    EXPECT_EQ(log.back(), "SearchTopEdge failed\n");
    // Polarity 2 is neither 0 nor 1, and the search returns 0.
    EXPECT_EQ(search.TopEdge({line.data(), line.size(), 2}, 20, 2, 2), 0);

    // The pair form averages, a failure counting 0.
    EXPECT_EQ(
        search.TopEdge({line.data(), line.size(), 0}, {flat.data(), flat.size(), 0}, 20, 2, 2), 20);
}

namespace {

std::string RunTool(const std::string& command) {
    std::string output;
    // stderr is merged into the output. If popen fails, the result is an empty string, and the
    // find checks below fail.
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        // Output is collected in chunks of up to 511 characters until end of stream.
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        pclose(pipe);
    }
    return output;
}

}  // namespace

TEST_F(AcquisitionOnSimulator, RawDumpWritesSixteenBitTiffAndEightBitBitmapsThatReadersAccept) {
    Start();
    CMemoryProfileStore profile;
    profile.SetInt("Scanner", "Scan Length", 20);
    // GetRawImage 1 with a Scan Length of 20 lines gives the 20-line images checked below.
    profile.SetInt("Scanner", "GetRawImage", 1);
    std::vector<std::string> log;
    scanner_->SetLogWriter([&log](const std::string& line) { log.push_back(line); });
    const auto temp = folder_.Path() / "temp";
    const auto work = folder_.Path() / "work";
    std::filesystem::create_directories(temp);
    std::filesystem::create_directories(work);
    CRawAcquisition& acquisition = scanner_->Acquisition();
    acquisition.SetProfileStore(&profile);
    acquisition.SetTempFolder(temp);
    acquisition.SetWorkingFolder(work);

    const auto tiff = folder_.Path() / "shading.tif";
    sim_->SetPaperOnTray(true);
    acquisition.RawDump(tiff);

    // Both sides of the 300 dpi line, 2 x 2808 samples, 20 lines.
    const std::string info = RunTool("tiffinfo " + tiff.string());
    // The width 5616 is both sides of the 300 dpi line at 2808 samples each.
    EXPECT_NE(info.find("Image Width: 5616 Image Length: 20"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
    EXPECT_NE(RunTool("tiffinfo " + (temp / "nama.tif").string()).find("Image Width: 5616"),
              std::string::npos);
    // The bitmaps go to the working folder and the raw TIFF to the temp folder, so both folder
    // settings matter.
    EXPECT_NE(RunTool("identify " + (work / "shading.bmp").string()).find("5616x20"),
              std::string::npos);
    EXPECT_NE(RunTool("identify " + (work / "nama.bmp").string()).find("5616x20"),
              std::string::npos);
    const std::vector<std::string> expected{"Expand12To16Bit Start\n", "Expand12To16Bit End\n",
                                            "Bit Adjustment Start\n",  "Bit Adjustment End\n",
                                            "Save Tiff Start\n",       "Save Tiff End\n"};
    // Only the dump's phase lines are kept from the log, so their order can be compared exactly.
    std::vector<std::string> dumpLines;
    for (const std::string& line : log) {
        if (std::find(expected.begin(), expected.end(), line) != expected.end()) {
            dumpLines.push_back(line);
        }
    }
    EXPECT_EQ(dumpLines, expected);
}

// The dump sends the scanner object's adjusted values (here never set: all zero) and must
// give the scanner its own page back, or every later scan is black. Its side files appear
// only with the TIFF file, and a failed dump leaves an older file of the same name alone.
TEST_F(AcquisitionOnSimulator, RawDumpRestoresTheAdjustmentPageAndItsFilesComeTogether) {
    // Each case starts its own unit and its own subfolder under folder_. A failed case can then
    // leave no files behind that a later case would see.
    struct Case {
        const char* name;
        const char* config;
        bool tiffFolderMissing;
        bool succeeds;
    };
    const Case cases[] = {
        {"success", "{}", false, true},
        {"scanner failure",
         R"({"faults": [{"kind": "sense", "command": "28/00", "sense": [3, "80", 1]}]})", false,
         false},
        {"TIFF not writable", "{}", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.config);
        ASSERT_FALSE(HasFatalFailure());
        CMemoryProfileStore profile;
        profile.SetInt("Scanner", "Scan Length", 8);
        profile.SetInt("Scanner", "GetRawImage", 1);
        const auto work = folder_.Path() / c.name / "work";
        const auto temp = folder_.Path() / c.name / "temp";
        std::filesystem::create_directories(work);
        std::filesystem::create_directories(temp);
        // A file with the bitmap's name is put in place first, to show that a failed dump leaves
        // it alone.
        std::ofstream(work / "shading.bmp") << "older file";
        CRawAcquisition& acquisition = scanner_->Acquisition();
        acquisition.SetProfileStore(&profile);
        acquisition.SetWorkingFolder(work);
        acquisition.SetTempFolder(temp);
        const CMsgBuffer before = commands::IssueIn(*scanner_, CCDB_AdjustData::ReadBlock());
        // A non-zero page is needed for the check below to mean anything. A dump that had sent the
        // all-zero values would not be caught against an all-zero page.
        ASSERT_NE(before.Sum(), 0u);

        const auto tiff =
            folder_.Path() / c.name / (c.tiffFolderMissing ? "missing/d.tif" : "d.tif");
        sim_->SetPaperOnTray(true);
        std::vector<std::filesystem::path> written;
        if (c.succeeds) {
            written = acquisition.RawDump(tiff);
            // The paths come back in this order: TIFF first, then the temp TIFF, then both
            // bitmaps.
            EXPECT_EQ(written,
                      (std::vector<std::filesystem::path>{
                          tiff, temp / "nama.tif", work / "nama.bmp", work / "shading.bmp"}));
        } else {
            EXPECT_ANY_THROW(acquisition.RawDump(tiff));
        }
        // In every case, success or failure, the scanner's adjustment page must read the same as
        // before the dump.
        EXPECT_EQ(commands::IssueIn(*scanner_, CCDB_AdjustData::ReadBlock()).Vector(),
                  before.Vector());
        std::vector<std::string> left;
        // The case folder's listing includes its "temp" and "work" subfolders, which is why those
        // names appear in the expected lists.
        for (const auto& folder : {work, temp, folder_.Path() / c.name}) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                left.push_back(entry.path().filename().string());
            }
        }
        std::sort(left.begin(), left.end());
        if (c.succeeds) {
            EXPECT_EQ(left, (std::vector<std::string>{"d.tif", "nama.bmp", "nama.tif",
                                                      "shading.bmp", "temp", "work"}));
        } else {
            EXPECT_EQ(left, (std::vector<std::string>{"shading.bmp", "temp", "work"}));
            std::ifstream older(work / "shading.bmp");
            // The older file's content must be unchanged, not just its name present.
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older file");
        }
    }
}

TEST_F(AcquisitionOnSimulator, RawDumpOfPixelOrderDataStopsWithANotice) {
    Start();
    // dataOrder 32 is the value this test uses for pixel-order data. The dump returns without
    // throwing and writes nothing.
    scanner_->dataOrder = 32;
    const auto tiff = folder_.Path() / "never.tif";
    scanner_->Acquisition().RawDump(tiff);
    EXPECT_FALSE(std::filesystem::exists(tiff));
    const auto notice = scanner_->NoticeQueue().Get(false);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(static_cast<const CMessageString&>(*notice).Text(), "not line order");
}
