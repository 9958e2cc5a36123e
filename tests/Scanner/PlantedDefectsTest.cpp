// Defects planted in a simulated unit show in the raw reference reads where they were
// planted and nowhere else; a sheet held over the plate reads the planted sheet-to-backing
// ratios.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CRawAcquisition.h"
#include "Scanner/adjust/CSumBuf.h"
#include "ScannerFixture.h"
#include "commands/Commands.h"
#include "commands/IssueCommand.h"

namespace {

constexpr int kSideColumns = 2552;  // valid pixels per side, sensor type 0 at 300 dpi

std::string Example(const std::string& name) {
    std::ifstream in(std::filesystem::path(HXD118_SOURCE_DIR) / "examples" / "simulator" / name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int Column(double mm) {
    return static_cast<int>(mm * 300 / 25.4);
}

// A unit in front of the scanner object, lit and read at 300 dpi duplex, 12 bits.
class ReferenceReads : public scanner_test::ScannerOnSimulator {
protected:
    void StartUnit(const std::string& configJson, int samplesPerPixel) {
        scanner_.reset();
        sim_.reset();
        Start(configJson);
        scanner_test::UseDuplexAt300(Scanner(), static_cast<std::uint16_t>(samplesPerPixel));
        scanner_test::SetFixedLight(Scanner(), 60, 10, samplesPerPixel == 3 ? 2000 : 700);
    }

    CSumBuf Strip(std::int32_t mode) {
        Scanner().acquisitionMode = mode;
        CSumBuf buffer;
        Scanner().Acquisition().ReadEightLineStrip(buffer);
        return buffer;
    }

    struct Reads {
        CSumBuf dark;
        CSumBuf light;  // lit plate, dark taken off
    };
    Reads Read() {
        Reads reads;
        reads.dark = Strip(255);
        reads.light = Strip(254);
        reads.light.Subtract(reads.dark);
        return reads;
    }
};

// Where a defect shows: a plane (0 for gray), a side and a column range, with the ratio of
// the light there to a clean unit's, or the rise of the dark level.
struct Planted {
    const char* example;
    int samplesPerPixel;
    int plane;
    int side;
    double fromMm, toMm;
    double lightRatio;  // < 0: not checked
    int darkRiseAtLeast;
};

std::ostream& operator<<(std::ostream& out, const Planted& p) {
    return out << p.example;
}

class PlantedDefects : public ReferenceReads, public ::testing::WithParamInterface<Planted> {};

}  // namespace

TEST_P(PlantedDefects, ShowInTheReferenceReadWherePlantedOnly) {
    const Planted& p = GetParam();
    StartUnit("{}", p.samplesPerPixel);
    const Reads clean = Read();
    StartUnit(Example(p.example), p.samplesPerPixel);
    const Reads defective = Read();
    ASSERT_EQ(clean.light.Columns(), defective.light.Columns());

    const auto index = [&p](int column) {
        return static_cast<std::size_t>((p.plane * 2 + p.side) * kSideColumns + column);
    };
    const auto ratio = [&](int column) {
        return static_cast<double>(defective.light[index(column)]) / clean.light[index(column)];
    };
    const int from = Column(p.fromMm), to = Column(p.toMm);
    const int middle = (from + to) / 2;
    if (p.lightRatio >= 0) {
        EXPECT_NEAR(ratio(middle), p.lightRatio, 0.03) << "column " << middle;
    }
    if (p.darkRiseAtLeast > 0) {
        EXPECT_GE(static_cast<int>(defective.dark[index(middle)]) -
                      static_cast<int>(clean.dark[index(middle)]),
                  p.darkRiseAtLeast);
    }
    // Away from the planted range the unit reads as a clean one.
    for (int column : {from - 20, to + 20}) {
        if (column < 0 || column >= kSideColumns) continue;
        EXPECT_NEAR(ratio(column), 1.0, 0.02) << "column " << column;
        EXPECT_NEAR(static_cast<double>(defective.dark[index(column)]), clean.dark[index(column)],
                    3.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PlantedDefects,
    ::testing::Values(
        Planted{"dead-columns.json", 1, 0, 0, 60.0, 61.5, 0.0, 0},
        Planted{"column-gain-and-offset.json", 1, 0, 0, 100.0, 104.0, 0.05, 0},
        Planted{"column-gain-and-offset.json", 1, 0, 1, 30.0, 31.0, -1.0, 500},
        Planted{"dirty-glass.json", 1, 0, 0, 150.0, 152.0, 0.3, 0},
        // A whole side's LED colour or a whole segment: the range is the side or the segment.
        Planted{"dead-led.json", 3, 0, 0, 0.0, 216.0, 0.0, 0},
        Planted{"dead-back-led.json", 3, 2, 1, 0.0, 216.0, 0.0, 0},
        Planted{"weak-led.json", 3, 0, 0, 0.0, 216.0, 0.3, 0},
        Planted{"disconnected-segment.json", 1, 0, 0, 145.0, 216.0, 0.0, 0}));

TEST_F(ReferenceReads, ASheetHeldOverThePlateReadsThePlantedSheetToBackingRatios) {
    StartUnit(R"({"imaging": {"chart": {"sheetWhite": 0.9, "backingWhite": 0.6,
                                         "backingRipple": 0.1, "ripplePeriodMm": 40}}})",
              1);
    const Reads plate = Read();
    sim_->SetPaperOnTray(true);
    commands::Issue(Scanner(), commands::ObjectPosition(5));
    const Reads sheet = Read();
    for (int k : {0, 300, 700, 1276, 2000, 2551}) {
        const double xMm = k * 25.4 / 300;
        const double planted =
            0.9 / (0.6 * (1.0 + 0.1 * std::sin(2.0 * 3.141592653589793 * xMm / 40.0)));
        const double measured = static_cast<double>(sheet.light[static_cast<std::size_t>(k)]) /
                                plate.light[static_cast<std::size_t>(k)];
        EXPECT_NEAR(measured, planted, 0.01 * planted) << "column " << k;
    }
    // Sent out, the plate shows the backing again.
    commands::Issue(Scanner(), commands::ObjectPosition(4));
    const Reads after = Read();
    EXPECT_NEAR(static_cast<double>(after.light[700]), plate.light[700], 0.01 * plate.light[700]);
}
