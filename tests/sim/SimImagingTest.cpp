#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/CCDB_AdjustData.h"
#include "commands/CCDB_DefineScanMode.h"
#include "commands/CCDB_DefineScanModeData.h"
#include "commands/CCDB_Scan.h"
#include "commands/CCDB_SetWindow.h"
#include "commands/CCDB_SetWindowData.h"
#include "commands/CSetting.h"
#include "commands/Commands.h"
#include "commands/IssueCommand.h"
#include "device/CCmdError.h"
#include "scan/BitmapFile.h"
#include "scan/CScanEngine.h"
#include "sim/CSimConfig.h"
#include "sim/CSimEngine.h"
#include "sim/CSimLightModel.h"
#include "sim/CSimScanner.h"
#include "support/ExternalTool.h"
#include "support/SimCommandObject.h"
#include "support/TestPaths.h"

namespace {

// The set-up commands of a scan sent from a settings record, as the scanner object does.
class SimScanHost : public CScanEngineHost {
public:
    explicit SimScanHost(CCommandObject& transport) : transport_(transport) {
        settings.baseResolutionX = 600;
        settings.baseResolutionY = 600;
        settings.maxWidth = 5616;
        settings.maxLength = 8400;
        settings.dataOrder = 16;
        settings.duplex = 1;
        settings.SetResolution(300);
    }
    CCommandObject& ScanTransport() override { return transport_; }
    CSetting& ScanSettings() override { return settings; }
    int ScanSensorType() const override { return 0; }
    void DefineScanMode() override {
        commands::IssueOut(transport_, CCDB_DefineScanMode(CCDB_DefineScanModeData::kSize),
                           CCDB_DefineScanModeData(settings));
    }
    void SetWindow(int side) override {
        commands::IssueOut(transport_, CCDB_SetWindow(),
                           CCDB_SetWindowData(settings, static_cast<Byte>(side)));
    }
    void SendAdjustmentData() override {
        commands::IssueOut(transport_, CCDB_AdjustData::SendBlock(), CCDB_AdjustData(settings));
    }
    void Scan() override {
        const CPageData ids =
            CCDB_Scan::WindowIdentifiers(settings.acquisitionMode, settings.duplex != 0);
        commands::IssueOut(transport_, CCDB_Scan(static_cast<Byte>(ids.Size())), ids);
    }

    CSetting settings;

private:
    CCommandObject& transport_;
};

// Working gains, offsets and LED drives that light the chart well.
void SetAnalogValues(CSetting& settings, Byte gain, Byte offset, std::uint16_t led) {
    for (int i = 0; i < 9; ++i) {
        settings.gains[0][i] = gain;
        settings.offsets[0][i] = offset;
    }
    for (tagLEDSET& set : settings.workingLeds) {
        set.Red = set.Green = set.Blue = led;
    }
}

std::filesystem::path WriteConfig(const std::filesystem::path& folder, const std::string& json) {
    const std::filesystem::path file = folder / "sim.json";
    std::ofstream(file) << json;
    return file;
}

}  // namespace

TEST(SimLightModelTest, LevelsMoveTheRightWayUntilTheyClip) {
    const CSimLightModel model(SimOptics{});
    const double white = 1.0;
    // More light raises the level until the sensor saturates.
    const int dim = model.Level(model.Illumination(200, 200, 200), 1.0, white, 0, 10);
    const int bright = model.Level(model.Illumination(1500, 1500, 1500), 1.0, white, 0, 10);
    const int saturated = model.Level(model.Illumination(8191, 8191, 8191), 1.0, white, 0, 10);
    const int moreSaturated = model.Level(model.Illumination(8191, 8191, 8191), 1.0, white, 0, 10);
    EXPECT_LT(dim, bright);
    EXPECT_LT(bright, saturated);
    EXPECT_EQ(saturated, moreSaturated);
    EXPECT_LT(saturated, 4095);  // saturation of the sensor, not of the converter, at gain 0

    // More gain raises the level, up to the converter's 4095.
    EXPECT_LT(model.Level(800.0, 1.0, white, 0, 10), model.Level(800.0, 1.0, white, 100, 10));
    EXPECT_EQ(model.Level(8000.0, 1.0, white, 255, 0), 4095);
    // A higher offset register lowers the level, down to 0; one step takes off the unit's
    // own offset step, amplified along the unit's own gain curve.
    EXPECT_GT(model.Level(800.0, 1.0, white, 50, 10), model.Level(800.0, 1.0, white, 50, 20));
    EXPECT_EQ(model.DarkLevel(0, 255), 0);
    const double stepAtGain50 =
        model.Level(800.0, 1.0, white, 50, 30, 8.0) - model.Level(800.0, 1.0, white, 50, 31, 8.0);
    EXPECT_NEAR(stepAtGain50,
                model.Amplification(50) * (model.OffsetRemoved(31) - model.OffsetRemoved(30)),
                1e-9);
}

TEST(SimLightModelTest, LedsAndGainAreCurvesNotStraightLines) {
    const SimOptics optics;
    const CSimLightModel model(optics);
    // Twice the drive gives less than twice the light, and less still near full drive.
    EXPECT_LT(model.LedLight(0, 2000), 2.0 * model.LedLight(0, 1000));
    EXPECT_LT(model.LedLight(0, 8000) / model.LedLight(0, 4000),
              model.LedLight(0, 2000) / model.LedLight(0, 1000));
    EXPECT_EQ(model.LedLight(1, 0), 0.0);
    // A cold LED gives less light; it recovers as it warms up.
    EXPECT_NEAR(model.Warmth(0.0), 1.0 - optics.warmUpLoss, 1e-12);
    EXPECT_GT(model.Warmth(optics.warmUpSeconds), model.Warmth(0.0));
    EXPECT_NEAR(model.Warmth(1e6), 1.0, 1e-9);
    // The gain runs from gainAtZero to gainAtZero x gainSpan, rising all the way.
    EXPECT_NEAR(model.Amplification(0), optics.gainAtZero, 1e-12);
    EXPECT_NEAR(model.Amplification(255), optics.gainAtZero * optics.gainSpan, 1e-9);
    for (int g = 1; g <= 255; ++g) {
        EXPECT_GT(model.Amplification(g), model.Amplification(g - 1)) << g;
    }
}

TEST(SimLightModelTest, ColumnResponseFallsOffTowardsTheEnds) {
    SimOptics optics;
    optics.nonUniformity = 0;
    const CSimLightModel model(optics);
    EXPECT_NEAR(model.ColumnResponse(2552, 5105), 1.0, 1e-9);
    EXPECT_NEAR(model.ColumnResponse(0, 5105), 1.0 - optics.lensFalloff, 1e-9);
}

TEST(SimImagingConfigTest, ImagingKeysAreReadAndBadValuesNamed) {
    const CSimConfig config = CSimConfig::Parse(R"({"imaging": {"chart": {"topErrorMm": -1.25},
                                                    "back": {"ledEfficiency": [0.1, 0.2, 0.3]}}})");
    EXPECT_DOUBLE_EQ(config.imaging.chart.topErrorMm, -1.25);
    EXPECT_DOUBLE_EQ(config.imaging.optics[1].ledEfficiency[2], 0.3);
    try {
        CSimConfig::Parse(R"({"imaging": {"chart": {"lengthMm": "long"}}})");
        FAIL() << "a text length was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("chart.lengthMm"), std::string::npos)
            << error.what();
    }
    EXPECT_THROW(CSimConfig::Parse(R"({"imaging": {"lamp": 1}})"), std::runtime_error);
}

class SimSheetScanTest : public ::testing::Test {
protected:
    void Start(const std::string& json) {
        scanner_ =
            std::make_unique<CSimScanner>(dir_.Path() / "state", WriteConfig(dir_.Path(), json));
        transport_ = std::make_unique<SimCommandObject>(*scanner_);
        ASSERT_TRUE(transport_->Open());
        host_ = std::make_unique<SimScanHost>(*transport_);
    }

    // One sheet through the scan engine, front and back side by side.
    std::unique_ptr<CImage> ScanSheet(std::int32_t mode, std::int32_t samplesPerPixel = 1) {
        SetAnalogValues(host_->settings, 120, 10, 900);
        host_->SendAdjustmentData();
        scanner_->SetPaperOnTray(true);
        CScanEngine engine(*host_);
        engine.Start();
        engine.ScanRequest({{11, mode},
                            {2, 300},
                            {3, 300},
                            {4, -1},
                            {5, 3507},
                            {6, 0},
                            {7, 0},
                            {8, 8},
                            {9, samplesPerPixel}});
        CSetting client;
        std::unique_ptr<CImage> image;
        try {
            image = engine.CollectPage(client);
        } catch (...) {
            engine.Stop();
            throw;
        }
        engine.Stop();
        return image;
    }

    // The first line whose pixel at x (of plane `plane`) is brighter than the threshold.
    static int FirstBrightLine(const CImage& image, int x, int threshold, int plane = 0) {
        for (int y = 0; y < image.height; ++y) {
            if (*image.PixelAddress(x + plane * image.bytesPerLine, y) > threshold) {
                return y;
            }
        }
        return -1;
    }

    TestPaths::ScopedTempDir dir_;
    std::unique_ptr<CSimScanner> scanner_;
    std::unique_ptr<SimCommandObject> transport_;
    std::unique_ptr<SimScanHost> host_;
};

TEST_F(SimSheetScanTest, ChartTopEdgeAndMarksAppearAtThePlantedLines) {
    // 2 mm late at 300 dpi: 23.6 lines; the first mark 5 mm into the sheet with a feed
    // 0.4 % long lands 58.8 lines later.
    Start(
        R"({"sensorType": 0, "imaging": {"chart": {"topErrorMm": 2.0, "feedScaleError": 0.004}}})");
    const auto image = ScanSheet(0);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 2 * 2808);
    ASSERT_EQ(image->height, 3507);

    const int centre = 2552 / 2;
    const int sheet = *image->PixelAddress(centre, 1000);
    const int backing = *image->PixelAddress(centre, 5);
    ASSERT_GT(sheet, backing + 30) << "the sheet must stand out against the backing";
    const int middle = (sheet + backing) / 2;
    EXPECT_EQ(FirstBrightLine(*image, centre, middle), 24);

    int markLine = -1;
    for (int y = 30; y < 400 && markLine < 0; ++y) {
        markLine = *image->PixelAddress(centre, y) < backing / 2 ? y : -1;
    }
    EXPECT_NEAR(markLine, 24 + 5 * 300 / 25.4 / 1.004, 1.0);
    // The back sees the same top edge (no sensor distance configured), without marks.
    EXPECT_EQ(FirstBrightLine(*image, 2808 + centre, (sheet + backing) / 2), 24);
}

TEST_F(SimSheetScanTest, AColourSheetBecomesRedGreenBluePlanesAndA24BitBitmap) {
    // The chart's top edge 2 mm late at 300 dpi: line 24, on both sides (no sensor distance).
    Start(R"({"sensorType": 0, "imaging": {"chart": {"topErrorMm": 2.0}}})");
    const auto image = ScanSheet(0, 3);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 2 * 2808);
    ASSERT_EQ(image->height, 3507);
    ASSERT_EQ(image->samplesPerPixel, 3);
    ASSERT_EQ(image->arrangement, CImage::kLineSequential);
    ASSERT_EQ(image->bytesPerLine, 2 * 2808);  // one plane holds both sides
    ASSERT_EQ(image->Stride(), 3 * 2 * 2808);
    ASSERT_GE(image->BufferSize(), std::size_t(image->Stride()) * 3507);

    const int centre = 2552 / 2;
    int level[3] = {};
    for (int plane = 0; plane < 3; ++plane) {
        SCOPED_TRACE("plane " + std::to_string(plane));
        const int sheet = image->PixelAddress(centre + plane * image->bytesPerLine, 1000)[0];
        const int backing = image->PixelAddress(centre + plane * image->bytesPerLine, 5)[0];
        ASSERT_GT(sheet, backing + 10) << "the sheet must stand out against the backing";
        EXPECT_EQ(FirstBrightLine(*image, centre, (sheet + backing) / 2, plane), 24);
        EXPECT_EQ(FirstBrightLine(*image, 2808 + centre, (sheet + backing) / 2, plane), 24);
        level[plane] = sheet;
    }
    // Each plane is lit by its own LED, green the brightest and blue the dimmest, but the
    // scanner shades every plane against its plate: the sheet's white (0.92) reads alike in
    // all three, at its reflectance of full scale.
    for (const int plane : level) {
        EXPECT_NEAR(plane, 0.92 * 255, 15);
    }
    EXPECT_LE(std::max({level[0], level[1], level[2]}) - std::min({level[0], level[1], level[2]}),
              4);

    if (!ExternalTool::Available("/usr/bin/python3") || !ExternalTool::Available("identify")) {
        GTEST_SKIP() << "Pillow for /usr/bin/python3 or ImageMagick identify is missing";
    }
    const auto file = dir_.Path() / "colour.bmp";
    std::string error;
    ASSERT_TRUE(imagefiles::SaveImageAsBitmap(*image, file, &error)) << error;
    const auto identify = ExternalTool::Run("identify", {"-format", "%w %h %z", file.string()});
    EXPECT_EQ(identify.exitCode, 0) << identify.output;
    EXPECT_EQ(identify.output, "5616 3507 8");
    // Pillow: mode, then per channel the first line at the centre column brighter than the
    // middle of line 5 and line 1000, and the pixel at line 1000.
    const auto pillow = ExternalTool::RunPython(
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1]); im.load()\n"
        "x = int(sys.argv[2])\n"
        "edges = []\n"
        "for band in im.split():\n"
        "    top, sheet = band.getpixel((x, 5)), band.getpixel((x, 1000))\n"
        "    edges.append(next(y for y in range(im.size[1]) if band.getpixel((x, y)) > (top + "
        "sheet) // 2))\n"
        "print(im.mode, edges, im.getpixel((x, 1000)))\n",
        {file.string(), std::to_string(centre)});
    EXPECT_EQ(pillow.exitCode, 0) << pillow.output;
    EXPECT_EQ(pillow.output, "RGB [24, 24, 24] (" + std::to_string(level[0]) + ", " +
                                 std::to_string(level[1]) + ", " + std::to_string(level[2]) +
                                 ")\n");
}

TEST_F(SimSheetScanTest, RegistrationAndSensorDistanceMoveTheEdgesOnTheNextScan) {
    // 1 mm late: 11.8 lines at 300 dpi.
    Start(R"({"imaging": {"chart": {"topErrorMm": 1.0}}})");
    const auto baseline = ScanSheet(0);
    ASSERT_NE(baseline, nullptr);
    const int x = 1000;
    const int threshold = (*baseline->PixelAddress(x, 2000) + *baseline->PixelAddress(x, 0)) / 2;
    EXPECT_EQ(FirstBrightLine(*baseline, x, threshold), 12);

    // "On" registration of 40 dots at 600 dpi starts the image 20 lines (300 dpi) before the
    // edge; a sensor distance of 2540 micrometres delays the back by 30 lines more.
    CSimState& state = scanner_->Engine().State();
    state.registration[CSimState::kCentre].onNegated = -40;
    state.serviceData[2] = 0x09;
    state.serviceData[3] = 0xEC;
    const auto moved = ScanSheet(0);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(FirstBrightLine(*moved, x, threshold), 32);
    EXPECT_EQ(FirstBrightLine(*moved, 2808 + x, threshold), 62);
}

// The back sensor mounted off its nominal place sees the sheet later (or earlier) than the
// front by its own lag; the FB offset written with the registration data is what the
// scanner takes off that lag, so writing the lag itself brings the two sides together.
TEST_F(SimSheetScanTest, TheBackSensorsLagMovesTheBackAndTheWrittenFbOffsetTakesItOff) {
    struct Case {
        int lagDots;      // planted, at 600 dpi
        int writtenDots;  // FB offset in the registration data
        int backLines;    // where the back's top edge lands against the front's, 300 dpi
    };
    const Case cases[] = {{12, 0, 6}, {-8, 0, -4}, {12, 12, 0}, {-8, -8, 0}, {0, 6, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("lag " + std::to_string(c.lagDots) + ", written " +
                     std::to_string(c.writtenDots));
        host_.reset();
        transport_.reset();
        scanner_.reset();
        std::filesystem::remove_all(dir_.Path() / "state");
        Start(R"({"imaging": {"chart": {"topErrorMm": 1.0, "feedScaleError": 0, "fbOffsetMm": )" +
              std::to_string(c.lagDots * 25.4 / 600) + "}}}");
        scanner_->Engine().State().fbOffset = static_cast<std::int16_t>(c.writtenDots);
        const auto image = ScanSheet(0);
        ASSERT_NE(image, nullptr);
        const int x = 1000;
        const int threshold = (*image->PixelAddress(x, 2000) + *image->PixelAddress(x, 0)) / 2;
        const int front = FirstBrightLine(*image, x, threshold);
        EXPECT_EQ(front, 12);
        EXPECT_EQ(FirstBrightLine(*image, 2808 + x, threshold), front + c.backLines);
    }
}

TEST_F(SimSheetScanTest, NoPaperFailsTheScanWithTheScannersSense) {
    Start("{}");
    SetAnalogValues(host_->settings, 120, 10, 900);
    CScanEngine engine(*host_);
    engine.Start();
    engine.ScanRequest({{11, 0}, {4, -1}, {5, 100}, {8, 8}, {9, 1}});
    CSetting client;
    try {
        engine.CollectPage(client);
        ADD_FAILURE() << "a scan without paper succeeded";
    } catch (const CCmdError& error) {
        EXPECT_TRUE(error.Matches(3, 0x3A, 0x00));
    }
    engine.Stop();
}

TEST_F(SimSheetScanTest, ImageReadWithoutScanAndMalformedWindowsAreRefused) {
    Start("{}");
    CMsgBuffer data(1024);
    struct Case {
        const char* what;
        std::function<void()> run;
        Byte key, asc;
    };
    CCDB_SetWindowData badWindow(host_->settings, 0);
    badWindow[34] = 7;  // bits per pixel
    const std::vector<Case> cases{
        {"image read before SCAN",
         [&] { commands::IssueIn(*transport_, commands::ReadImageChunk(1024), data); }, 5, 0x2C},
        {"SCAN before any window",
         [&] {
             const CPageData ids = CCDB_Scan::WindowIdentifiers(0xFE, false);
             commands::IssueOut(*transport_, CCDB_Scan(1), ids);
         },
         5, 0x2C},
        {"window with 7 bits",
         [&] { commands::IssueOut(*transport_, CCDB_SetWindow(), badWindow); }, 5, 0x26},
    };
    for (const Case& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << c.what << " succeeded";
        } catch (const CCmdError& error) {
            EXPECT_EQ(error.SenseKey(), c.key) << c.what;
            EXPECT_EQ(error.Asc(), c.asc) << c.what;
        }
    }
}

TEST_F(SimSheetScanTest, ASkewedSheetMeetsTheSensorEarlierOnOneSideThanOnTheOther) {
    // 0.01 mm later per mm to the right of the centre.
    Start(R"({"imaging": {"chart": {"skew": 0.01, "topErrorMm": 2.0, "feedScaleError": 0}}})");
    const auto image = ScanSheet(0);
    ASSERT_NE(image, nullptr);
    const int left = 400, right = 2000;
    const int threshold = (*image->PixelAddress(1276, 1000) + *image->PixelAddress(1276, 0)) / 2;
    const int leftEdge = FirstBrightLine(*image, left, threshold);
    const int rightEdge = FirstBrightLine(*image, right, threshold);
    const double linesPerMm = 300 / 25.4;
    const double apartMm = (right - left) * 25.4 / 300;
    EXPECT_NEAR(rightEdge - leftEdge, 0.01 * apartMm * linesPerMm, 1.0);
    // The centre sees the unskewed edge.
    EXPECT_NEAR(FirstBrightLine(*image, 1276, threshold), 2.0 * linesPerMm, 1.0);
}
