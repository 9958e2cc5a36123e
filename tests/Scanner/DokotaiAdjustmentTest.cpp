#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "Scanner/CAddressData.h"
#include "Scanner/adjust/CAdjustDataWriter.h"
#include "Scanner/adjust/CDokotaiAdjustment.h"
#include "Scanner/adjust/CDokotaiSmoothing.h"
#include "Scanner/adjust/CLCAInfoHeaderList.h"
#include "ScannerFixture.h"
#include "SimUnitPopulation.h"
#include "device/CCmdError.h"
#include "scan/CImage.h"

namespace scanner_test {
namespace {

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Le(const std::vector<std::uint8_t>& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

TEST(DokotaiLineTest, RatioOfSheetToBacking) {
    CSumBuf sheet(3);
    CSumBuf backing(3);
    sheet[0] = 3000;
    backing[0] = 2400;
    sheet[1] = 1000;
    backing[1] = 0;  // a dead backing column keeps the scaled sheet value
    sheet[2] = 0;
    backing[2] = 500;
    const CSumBuf ratio = CDokotaiAdjustment::RatioLine(sheet, backing);
    EXPECT_EQ(ratio[0], 5120u);
    EXPECT_EQ(ratio[1], 1000u * 4096);
    EXPECT_EQ(ratio[2], 0u);
}

TEST(DokotaiSmoothingTest, ConstantLinesStayConstantAndSigmaFollowsThePosition) {
    CDokotaiSmoothing smoothing;
    for (int resolution : {300, 600}) {
        const std::vector<std::uint32_t> line(997, 3000);
        for (std::uint32_t value : smoothing.Smooth(line, resolution)) {
            ASSERT_GE(value, 2999u);
            ASSERT_LE(value, 3000u);
        }
    }
    EXPECT_EQ(CDokotaiSmoothing::Sigma(15, 100, 300), 10);
    EXPECT_EQ(CDokotaiSmoothing::Sigma(50, 100, 300), 11);
    EXPECT_EQ(CDokotaiSmoothing::Sigma(85, 100, 600), 20);
    EXPECT_EQ(CDokotaiSmoothing::Sigma(95, 100, 600), 22);
}

TEST(DokotaiSmoothingTest, AStepIsSmoothedSymmetricallyAndEndsMirror) {
    CDokotaiSmoothing smoothing;
    std::vector<std::uint32_t> line(400, 1000);
    std::fill(line.begin() + 200, line.end(), 2000);
    const auto smoothed = smoothing.Smooth(line, 300);
    EXPECT_NEAR(smoothed[199] + smoothed[200], 3000.0, 2.0);
    EXPECT_LT(smoothed[170], 1010u);
    EXPECT_GT(smoothed[230], 1990u);
    EXPECT_EQ(smoothed.front(), 1000u);  // mirrored ends add no fall-off
    EXPECT_EQ(smoothed.back(), 2000u);
}

TEST(DokotaiFileTest, HeaderEntriesAndTheClamp) {
    CLCAInfoHeader header;
    header.side = 1;
    header.samplesPerPixel = 3;
    header.width = 2;
    header.dataLength = 12;
    header.resolution = 600;
    header.smoothed = 1;
    header.filterB = 1;
    const auto bytes =
        CDokotaiAdjustment::FileBytes(0x12345678, {{header, {1, 70000, 65535, 65536, 4096, 0}}});
    ASSERT_EQ(bytes.size(), 12u + 34 + 12);
    EXPECT_EQ(Le(bytes, 0, 4), 0x12345678u);
    EXPECT_EQ(Le(bytes, 4, 4), 1u);
    EXPECT_EQ(Le(bytes, 8, 4), 1u);
    const std::size_t h = 12;
    EXPECT_EQ(Le(bytes, h + 0, 2), 34u);
    EXPECT_EQ(Le(bytes, h + 2, 2), 1u);
    EXPECT_EQ(Le(bytes, h + 4, 2), 3u);
    EXPECT_EQ(Le(bytes, h + 6, 2), 16u);
    EXPECT_EQ(Le(bytes, h + 8, 4), 4096u);
    EXPECT_EQ(Le(bytes, h + 12, 4), 2u);
    EXPECT_EQ(Le(bytes, h + 16, 4), 4u);
    EXPECT_EQ(Le(bytes, h + 20, 4), 12u);
    EXPECT_EQ(Le(bytes, h + 24, 2), 600u);
    EXPECT_EQ(Le(bytes, h + 26, 2), 1u);
    EXPECT_EQ(Le(bytes, h + 28, 4), 1u);
    EXPECT_EQ(bytes[h + 32], 0);
    EXPECT_EQ(bytes[h + 33], 1);
    const std::size_t v = h + 34;
    EXPECT_EQ(Le(bytes, v + 2, 2), 65535u);  // 70000
    EXPECT_EQ(Le(bytes, v + 4, 2), 65535u);
    EXPECT_EQ(Le(bytes, v + 6, 2), 65535u);  // 65536
    EXPECT_EQ(Le(bytes, v + 8, 2), 4096u);
}

TEST(LCAInfoHeaderListTest, LookupPastTheEndIsACommandError) {
    CLCAInfoHeaderList list;
    list.Add(CLCAInfoHeader{}, CSumBuf(4), CAdjustSnapshot{});
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Line(0).Columns(), 4u);
    EXPECT_THROW(list.Header(1), CCmdError);
    EXPECT_THROW(list.Snapshot(5), CCmdError);
}

class DokotaiOnSimulator : public ScannerOnSimulator {
protected:
    static constexpr CAdjustDataWriter::Waits kNoWaits{std::chrono::milliseconds(0),
                                                       std::chrono::milliseconds(0)};
    // Each unit's backing has its own white and ripple, so that the ratio lines must follow
    // the planted sheet-to-backing ratio column by column.
    static double Backing(unsigned seed) { return 0.66 + 0.01 * (seed % 10); }
    static double Ripple(unsigned seed) { return 0.02 + 0.005 * (seed % 7); }
    static double RipplePeriodMm(unsigned seed) { return 25.0 + 2.0 * (seed % 11); }

    void StartUnit(unsigned seed, nlohmann::json extra = {}) {
        nlohmann::json config = UnitConfig(seed);
        config["imaging"]["chart"]["backingWhite"] = Backing(seed);
        config["imaging"]["chart"]["backingRipple"] = Ripple(seed);
        config["imaging"]["chart"]["ripplePeriodMm"] = RipplePeriodMm(seed);
        if (extra.is_object()) {
            config.merge_patch(extra);
        }
        StartFresh(config.dump());
        Scanner().Acquisition().SetTempFolder(folder_.Path());
        sim_->SetPaperOnTray(true);
    }
    // The planted ratio at sensor column `column` of a line read at `dpi`, counted from the
    // side's first valid pixel: the sheet held over the plate against the bare backing.
    static double PlantedRatio(unsigned seed, double column, int dpi) {
        const double xMm = column * 25.4 / dpi;
        const double backing =
            Backing(seed) *
            (1.0 + Ripple(seed) * std::sin(2.0 * std::numbers::pi * xMm / RipplePeriodMm(seed)));
        return 4096.0 * 0.92 / backing;
    }

    // Every colour plane of a raw entry must carry the planted ratio column by column, away
    // from the lens's ends, within the noise of the reads. The entry holds each plane
    // resampled from the sensor's columns to the entry's width; the file's writer turns each
    // half round, so the front comes out mirrored and the back (built mirrored) in the
    // sensor's order.
    static void ExpectPlantedRatios(const std::vector<std::uint8_t>& raw, std::size_t header,
                                    unsigned seed) {
        const bool front = Le(raw, header + 2, 2) == 0;
        const std::uint32_t planes = Le(raw, header + 4, 2);
        const std::uint32_t width = Le(raw, header + 12, 4);
        const int dpi = static_cast<int>(Le(raw, header + 24, 2));
        const std::uint32_t sensor = 2552u * static_cast<std::uint32_t>(dpi) / 300u;
        int misses = 0;
        double worst = 0;
        for (std::uint32_t plane = 0; plane < planes; ++plane) {
            const std::size_t values = header + 34 + 2 * std::size_t(plane) * width;
            for (std::uint32_t k = width / 20; k < width * 19 / 20; ++k) {
                const std::uint32_t column = front ? width - 1 - k : k;
                const double expected = PlantedRatio(seed, column * sensor / width, dpi);
                const double value = Le(raw, values + 2 * std::size_t(k), 2);
                const double error = std::abs(value - expected) / expected;
                worst = std::max(worst, error);
                misses += error > 0.01 ? 1 : 0;
            }
        }
        EXPECT_EQ(misses, 0) << "side " << (front ? "front" : "back") << ", " << dpi
                             << " dpi, worst relative error " << worst;
    }

    // The adjustment data write leaves the scanner in its boot program; a reset brings it
    // back in its firmware, as the F1 sequence's wait for the scanner's arrival does.
    void BackToFirmware() {
        Scanner().Reselect();
        Scanner().Close();
        bool open = false;
        for (int attempt = 0; attempt < 40 && !open; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            try {
                open = Scanner().Open(0u);
            } catch (const CCmdError&) {
                // Back on the bus but not answering yet.
            }
        }
        ASSERT_TRUE(open);
        ASSERT_FALSE(Scanner().IsBootMode());
    }

    std::vector<std::uint8_t> Flash(std::size_t length) {
        CAddressData record(CAdjustDataWriter::kAreaStart, nullptr, length);
        Scanner().ReadFlash(record);
        return {record.Data(), record.Data() + length};
    }
};

TEST_F(DokotaiOnSimulator, FilesFlashAndRatiosOnEveryUnit) {
    for (unsigned seed = 1; seed <= kPopulation; ++seed) {
        SCOPED_TRACE("unit " + std::to_string(seed));
        StartUnit(seed);
        CDokotaiAdjustment dokotai(Scanner(), kNoWaits);
        ASSERT_EQ(dokotai.Run(), 12);
        ASSERT_TRUE(std::filesystem::exists(folder_.Path() / "DokotaiRaw.dat"));
        const auto smoothed = ReadAll(folder_.Path() / "Dokotai.dat");
        const auto raw = ReadAll(folder_.Path() / "DokotaiRaw.dat");
        ASSERT_GT(smoothed.size(), 12u);
        EXPECT_EQ(smoothed.size(), raw.size());
        EXPECT_EQ(Le(smoothed, 8, 4), 12u);
        EXPECT_EQ(Le(raw, 8, 4), 12u);

        // Walk the entries: 300 dpi Gray, Color, RedEmpha, then 600 dpi, front then back.
        std::size_t at = 12;
        const int samples[] = {1, 3, 1};
        for (int entry = 0; entry < 12; ++entry) {
            const int mode = (entry / 2) % 3;
            EXPECT_EQ(Le(smoothed, at, 2), 34u);
            EXPECT_EQ(Le(smoothed, at + 2, 2), static_cast<std::uint32_t>(entry % 2));
            EXPECT_EQ(Le(smoothed, at + 4, 2), static_cast<std::uint32_t>(samples[mode]));
            EXPECT_EQ(Le(smoothed, at + 24, 2), entry < 6 ? 300u : 600u);
            EXPECT_EQ(Le(smoothed, at + 28, 4), 1u);
            EXPECT_EQ(Le(raw, at + 28, 4), 0u);
            EXPECT_EQ(smoothed[at + 33], mode == 2 ? 1 : 0);
            const std::uint32_t width = Le(smoothed, at + 12, 4);
            const std::uint32_t length = Le(smoothed, at + 20, 4);
            EXPECT_EQ(length, width * 2 * static_cast<std::uint32_t>(samples[mode]));
            ExpectPlantedRatios(raw, at, seed);
            at += 34 + length;
        }
        EXPECT_EQ(at, smoothed.size());
        // The adjustment area holds exactly the smoothed file.
        EXPECT_EQ(Flash(smoothed.size()), smoothed);
    }
}

// What the scanner's image path makes of a white sheet after the correction data of the
// flash area: the sheet's white across the line, as the peak-to-peak spread of its column
// means over their mean. Columns are averaged over the middle of the sheet (well away from
// the chart's marks and band) and then over 2 mm, so that read noise and the rounding to
// 8 bits do not count; the sheet's sides (3 mm in from each end of the sensor) are left out.
double WhiteSpread(const CImage& image, int plane) {
    const int from = 80;
    const int to = std::min(image.width, 2552) - 80;
    const int top = image.height * 3 / 10;
    const int bottom = image.height * 7 / 10;
    std::vector<double> column(static_cast<std::size_t>(to - from), 0.0);
    for (int y = top; y < bottom; ++y) {
        for (int x = from; x < to; ++x) {
            column[static_cast<std::size_t>(x - from)] +=
                *image.PixelAddress(x + plane * image.bytesPerLine, y);
        }
    }
    constexpr int kBox = 24;  // 2 mm at 300 dpi
    double low = 1e9;
    double high = 0;
    double sum = 0;
    int count = 0;
    for (std::size_t x = 0; x + kBox <= column.size(); ++x) {
        double box = 0;
        for (int i = 0; i < kBox; ++i) box += column[x + static_cast<std::size_t>(i)];
        box /= kBox * (bottom - top);
        low = std::min(low, box);
        high = std::max(high, box);
        sum += box;
        ++count;
    }
    return (high - low) / (sum / count);
}

// The correction data turned upside down: every ratio r becomes 1 / r.
std::vector<std::uint8_t> Inverted(std::vector<std::uint8_t> file) {
    std::size_t at = 12;
    for (std::uint32_t entry = 0; entry < Le(file, 8, 4); ++entry) {
        const std::uint32_t length = Le(file, at + 20, 4);
        for (std::size_t v = at + 34; v < at + 34 + length; v += 2) {
            const std::uint32_t value = Le(file, v, 2);
            const std::uint32_t inverted =
                value == 0 ? 0 : std::min<std::uint32_t>(4096u * 4096u / value, 65535u);
            file[v] = static_cast<std::uint8_t>(inverted & 0xFF);
            file[v + 1] = static_cast<std::uint8_t>(inverted >> 8);
        }
        at += 34 + length;
    }
    return file;
}

// The scanner's image path applies what the adjustment flash area holds. Without correction
// data a white sheet shows the backing's ripple (the fixture plants 2 to 5 %, so 4 to 10 %
// from peak to peak, a little less after the 2 mm average); after a Dokotai adjustment the
// next scan is flat within 1 %: what stays is the ripple the coefficient smoothing keeps
// (sigma 11 pixels, under a millimetre, against periods of 25 mm and more: a few per cent
// of the ripple) and the read noise and 8-bit rounding left after averaging. With every
// ratio turned upside down the ripple doubles. Gray on both sides of every unit; colour on
// the front of a few (each plane has its own coefficient line).
TEST_F(DokotaiOnSimulator, TheNextScanOfAWhiteSheetIsFlatOnlyWithTheRightData) {
    constexpr double kFlat = 0.01;
    constexpr int kColourUnits = 3;
    for (unsigned seed = 1; seed <= kPopulation; ++seed) {
        SCOPED_TRACE("unit " + std::to_string(seed));
        StartUnit(seed);
        CScannerCorvid& s = Scanner();
        const bool colour = seed <= kColourUnits;
        // The spread of each plane of the front, then of the back for gray.
        const auto scan = [&](int samples) {
            s.SetResolution(300);
            s.samplesPerPixel = static_cast<std::uint16_t>(samples);
            s.imageComposition = samples == 3 ? 5 : 2;
            s.bitsPerSample = 8;
            s.duplex = 1;
            s.filterA[0] = s.filterA[1] = s.filterB[0] = s.filterB[1] = 0;
            EXPECT_EQ(s.AdjustLampAnapro(true), 1);
            s.acquisitionMode = 0;  // a document, after the adjustment's reference reads
            CImage front;
            CImage back;
            // Split into the two sides (the sensors lie at the same place on this unit).
            s.Acquisition().ScanDuplexSheet(front, back, true, samples);
            std::vector<double> spreads;
            for (int plane = 0; plane < samples; ++plane) {
                spreads.push_back(WhiteSpread(front, plane));
            }
            if (samples == 1) {
                spreads.push_back(WhiteSpread(back, 0));
            }
            return spreads;
        };
        const auto scans = [&] {
            std::vector<double> spreads = scan(1);
            if (colour) {
                const std::vector<double> planes = scan(3);
                spreads.insert(spreads.end(), planes.begin(), planes.end());
            }
            return spreads;
        };
        const std::vector<double> before = scans();
        CDokotaiAdjustment dokotai(s, kNoWaits);
        ASSERT_EQ(dokotai.Run(), 12);
        BackToFirmware();
        const std::vector<double> right = scans();

        const auto inverted = folder_.Path() / "Inverted.dat";
        const auto bytes = Inverted(ReadAll(dokotai.SmoothedFile()));
        std::ofstream(inverted, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        CAdjustDataWriter(s, kNoWaits).Write(inverted);
        BackToFirmware();
        const std::vector<double> wrong = scans();

        for (std::size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(i == 0 ? "gray front" : i == 1 ? "gray back" : "colour front plane");
            EXPECT_GT(before[i], 0.03);
            EXPECT_LT(right[i], kFlat);
            EXPECT_GT(wrong[i], 1.5 * before[i]);
        }
    }
}

// A run that fails before the flash write leaves no smoothed file of its own and the
// adjustment area as it was: the smoothed file is what goes to flash, and a new one means
// that its raw partner of the same run was written too.
TEST_F(DokotaiOnSimulator, AFailureBeforeTheFlashWriteLeavesNoSmoothedFileAndTheFlashAlone) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* error;  // contained in the error's text
    };
    const Case cases[] = {
        {"no paper", [this] { sim_->SetPaperOnTray(false); }, "No paper"},
        {"raw file cannot be written",
         [this] { std::filesystem::create_directory(folder_.Path() / "DokotaiRaw.dat"); },
         "DokotaiRaw.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartUnit(2);
        std::filesystem::remove_all(folder_.Path() / "DokotaiRaw.dat");
        c.arrange();
        const std::vector<std::uint8_t> flashBefore = Flash(64);
        CDokotaiAdjustment dokotai(Scanner(), kNoWaits);
        try {
            dokotai.Run();
            ADD_FAILURE() << "no error";
        } catch (const CCmdError& error) {
            EXPECT_NE(error.Text().find(c.error), std::string::npos) << error.Text();
        }
        EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "Dokotai.dat"));
        EXPECT_EQ(Flash(64), flashBefore);
    }
}

TEST_F(DokotaiOnSimulator, AFlashWriteThatDoesNotStickIsReported) {
    StartUnit(5, {{"faults", {{{"kind", "flashWriteLost"}, {"use", 1}}}}});
    CDokotaiAdjustment dokotai(Scanner(), kNoWaits);
    try {
        dokotai.Run();
        FAIL() << "no error";
    } catch (const CCmdError& error) {
        EXPECT_EQ(error.Text(), "adjust data file doesn't correspond with read data");
    }
}

TEST_F(DokotaiOnSimulator, AdjustmentDataFileIsCutToTheArea) {
    StartUnit(1);
    const auto file = folder_.Path() / "big.dat";
    std::vector<std::uint8_t> bytes(600 * 1024);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(CAdjustDataWriter(Scanner(), kNoWaits).Write(file), CAdjustDataWriter::kAreaSize);
    bytes.resize(CAdjustDataWriter::kAreaSize);
    EXPECT_EQ(Flash(bytes.size()), bytes);

    const auto empty = folder_.Path() / "empty.dat";
    std::ofstream(empty).close();
    try {
        CAdjustDataWriter(Scanner(), kNoWaits).Write(empty);
        FAIL() << "no error";
    } catch (const CCmdError& error) {
        EXPECT_EQ(error.Text(), "no memory");
    }
    EXPECT_THROW(CAdjustDataWriter(Scanner(), kNoWaits).Write(folder_.Path() / "missing.dat"),
                 CCmdError);
}

// Two units adjusted at once by one user, with one temporary folder: each run's files stay
// its own, so that neither flash area gets the other unit's correction data. The steps of
// the two runs are interleaved as two processes started a moment apart would run them.
TEST(DokotaiTwoUnitsAtOnce, EachUnitGetsItsOwnDataInItsOwnFlash) {
    TestPaths::ScopedTempDir temp;
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", temp.Path().c_str(), 1);

    struct Unit {
        explicit Unit(unsigned seed) {
            nlohmann::json config = UnitConfig(seed);
            config["imaging"]["chart"]["backingWhite"] = 0.6 + 0.05 * seed;
            std::ofstream(folder.Path() / "config.json") << config.dump();
            SimOptions options;
            options.resetDelay = std::chrono::milliseconds(5);
            options.clock = clock;
            sim = std::make_unique<CSimScanner>(folder.Path() / "state",
                                                folder.Path() / "config.json", options);
            auto stillImage = std::make_unique<ScriptedTransport>();
            stillImage->SetOpenResult(false);
            scanner = std::make_unique<CScannerCorvid>(
                std::move(stillImage), std::make_unique<SimCommandObject>(*sim, "ASPI HXD-118"));
            scanner->SetWaitClock(waitClock);
            scanner->SetDeviceNames({"STI\\NORVEL HXD-118 USB"});
            sim->SetPaperOnTray(true);
        }
        std::vector<std::uint8_t> Flash(std::size_t length) {
            CAddressData record(CAdjustDataWriter::kAreaStart, nullptr, length);
            scanner->ReadFlash(record);
            return {record.Data(), record.Data() + length};
        }
        TestPaths::ScopedTempDir folder;
        std::shared_ptr<CSimManualClock> clock = std::make_shared<CSimManualClock>();
        CSimWaitClock waitClock{clock};
        std::unique_ptr<CSimScanner> sim;
        std::unique_ptr<CScannerCorvid> scanner;
    };
    Unit a(3);
    Unit b(4);
    ASSERT_TRUE(a.scanner->Open(0u));
    ASSERT_TRUE(b.scanner->Open(0u));
    constexpr CAdjustDataWriter::Waits kNoWaits{std::chrono::milliseconds(0),
                                                std::chrono::milliseconds(0)};
    CDokotaiAdjustment runA(*a.scanner, kNoWaits);
    CDokotaiAdjustment runB(*b.scanner, kNoWaits);

    // A measures and writes its files; B does the same before A's flash write begins.
    ASSERT_EQ(runA.Collect(), 12);
    runA.WriteFiles();
    const std::vector<std::uint8_t> dataA = ReadAll(runA.SmoothedFile());
    ASSERT_EQ(runB.Collect(), 12);
    runB.WriteFiles();
    const std::vector<std::uint8_t> dataB = ReadAll(runB.SmoothedFile());
    ASSERT_NE(dataA, dataB);
    CAdjustDataWriter(*a.scanner, kNoWaits).Write(runA.SmoothedFile());
    CAdjustDataWriter(*b.scanner, kNoWaits).Write(runB.SmoothedFile());

    EXPECT_EQ(a.Flash(dataA.size()), dataA);
    EXPECT_EQ(b.Flash(dataB.size()), dataB);
    // Each run's files lie in a folder of its own under the temporary folder, closed to others,
    // and keep their names.
    const auto folderA = runA.SmoothedFile().parent_path();
    const auto folderB = runB.SmoothedFile().parent_path();
    EXPECT_NE(folderA, folderB);
    for (const auto& folder : {folderA, folderB}) {
        EXPECT_EQ(folder.parent_path(), temp.Path());
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
    }
    EXPECT_EQ(runA.SmoothedFile().filename(), "Dokotai.dat");
    EXPECT_EQ(runA.RawFile().parent_path(), folderA);

    if (saved != nullptr) {
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

}  // namespace
}  // namespace scanner_test
