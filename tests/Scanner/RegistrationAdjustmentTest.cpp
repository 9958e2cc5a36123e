#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Scanner/adjust/CEdgeSearch.h"
#include "Scanner/adjust/CRegistrationAdjustment.h"
#include "Scanner/adjust/CRegistrationData.h"
#include "ScannerFixture.h"
#include "SimUnitPopulation.h"
#include "base/CMemoryProfileStore.h"
#include "device/CCmdError.h"
#include "scan/CImage.h"

namespace scanner_test {
namespace {

TEST(RegistrationFormulaTest, ValuesFromEdges) {
    // T = 10 lines at 300 dpi with M = 100; a bottom edge not found keeps the off value M.
    const auto v = CRegistrationAdjustment::Compute(10, 0, 0, 300, 100);
    EXPECT_EQ(v.on, 80);
    EXPECT_EQ(v.off, 100);
    EXPECT_EQ(v.fbOffset, 0);
    // Each product is divided on its own: 7 x 600 / 300 - 3 x 600 / 300.
    EXPECT_EQ(CRegistrationAdjustment::Compute(0, 7, 3, 300, 100).fbOffset, 8);
}

TEST(RegistrationFormulaTest, PreviewValueIsLimited) {
    struct Case {
        int edge, value;
    };
    const Case cases[] = {{40, 18}, {20, 16}, {21, 18}, {5, -14}, {12, 0}, {0, -18}, {3, -18}};
    for (const Case& c : cases) {
        EXPECT_EQ(CRegistrationAdjustment::PreviewValue(c.edge), c.value) << c.edge;
    }
}

// What a unit's chart is planted with, in lines at 300 dpi (two dots at 600 dpi each): the
// top edge N lines late on every feed, each registration position's own extra error (left,
// centre, right; an ordinary feed uses the centre's), and how far the sheet runs past its
// expected trailing edge. The chart is square to the feed, so that every column shows the
// same edge.
struct PlantedRegistration {
    int top = 0;
    int position[3] = {0, 0, 0};
    int bottom = 0;
    int fbOffset = 0;  // how much later the back sensor sees the sheet, dots at 600 dpi
    int CentreTop() const { return top + position[1]; }
};

// Spread over the population: the top error crosses the preview's accepted range at the
// high end, the position errors and the trailing margin differ from unit to unit.
PlantedRegistration PlantedFor(unsigned seed) {
    PlantedRegistration p;
    p.top = static_cast<int>(seed % 17) - 6;  // -6 .. 10 lines
    p.position[0] = static_cast<int>(seed % 4) - 3;
    p.position[1] = 2 - static_cast<int>(seed % 3);
    p.position[2] = static_cast<int>(seed % 5) - 1;
    p.bottom = 36 + static_cast<int>(seed % 9);    // 3.05 .. 3.73 mm
    p.fbOffset = static_cast<int>(seed % 13) - 6;  // -6 .. 6 dots
    return p;
}

double Mm(int linesAt300) {
    return linesAt300 * 25.4 / 300.0;
}

class RegistrationOnSimulator : public ScannerOnSimulator {
protected:
    // A unit drawn from its unit number (its optics, front ends, backing and feed), with the
    // planted chart errors; paper on the tray for every feed.
    void StartUnit(unsigned seed, const PlantedRegistration& planted) {
        nlohmann::json config;
        config["unitSeed"] = seed;
        auto& chart = config["imaging"]["chart"];
        chart["topErrorMm"] = Mm(planted.top);
        chart["positionTopErrorMm"] = {Mm(planted.position[0]), Mm(planted.position[1]),
                                       Mm(planted.position[2])};
        chart["bottomErrorMm"] = Mm(planted.bottom);
        chart["fbOffsetMm"] = planted.fbOffset * 25.4 / 600.0;
        chart["skew"] = 0.0;
        StartFresh(config.dump());
        Scanner().Acquisition().SetTempFolder(folder_.Path());
        Scanner().SetLogWriter([this](const std::string& line) { log_ += line; });
        sim_->SetPaperOnTray(true);
    }
    // The first line of the sheet in an ordinary 300 dpi gray scan with the values the
    // scanner holds now: the first line as white as the sheet's middle.
    int ScannedTopEdge() {
        CScannerCorvid& s = Scanner();
        s.duplex = 0;
        s.acquisitionMode = 0;
        const auto image = s.Acquisition().ScanSheet(0, 0, 2480, 3507, 300, 300, true, false);
        std::vector<std::uint8_t> column;
        EXPECT_TRUE(image->ColumnProfile(column, s.MaxWidth() / 2));
        if (column.size() < 1200) {
            return -1;
        }
        const int white = column[1000];  // 85 mm down: plain sheet on every chart used here
        for (std::size_t y = 0; y < column.size(); ++y) {
            if (column[y] + 20 > white) {
                return static_cast<int>(y);
            }
        }
        return -1;
    }
    // How many lines later the back's top edge comes than the front's in a duplex sheet scan
    // with the sensor distance taken out and the FB offset in force. The registration has
    // put the top edge on the first line; margins of M keep both edges in view.
    int TopEdgeLag() {
        CScannerCorvid& s = Scanner();
        CRegistrationData data(s);
        CRegistrationData::Three values = data.ReadThree();
        for (auto* p : {&values.left, &values.centre, &values.right}) {
            p->off = 100;
            p->onNegated = -100;
        }
        data.WriteThree(values);
        s.acquisitionMode = 0;
        CImage front;
        CImage back;
        s.Acquisition().ScanDuplexSheet(front, back, true);
        const auto topEdge = [&](const CImage& image) {
            std::vector<std::uint8_t> column;
            EXPECT_TRUE(image.ColumnProfile(column, s.MaxWidth() / 2));
            if (column.size() < 1200) return -1000;
            const int middle = (column[0] + column[1000]) / 2;
            for (std::size_t y = 0; y < column.size(); ++y) {
                if (column[y] > middle) return static_cast<int>(y);
            }
            return -1000;
        };
        return topEdge(back) - topEdge(front);
    }
    std::string log_;
};

TEST_F(RegistrationOnSimulator, DataLayoutsRoundTripWithTheirLogLines) {
    Start();
    CScannerCorvid& s = Scanner();
    s.SetLogWriter([this](const std::string& line) { log_ += line; });
    CRegistrationData data(s);
    data.WriteSingle({{30, -40}, 5});
    const auto single = data.ReadSingle();
    EXPECT_EQ(single.position.off, 30);
    EXPECT_EQ(single.position.onNegated, -40);
    EXPECT_EQ(single.fbOffset, 5);
    EXPECT_NE(log_.find("Set Resist Data = -40 - 30\n"), std::string::npos);
    EXPECT_NE(log_.find("Set lFBOffset Data = 5\n"), std::string::npos);

    data.WriteThree({{1, -2}, {3, -4}, {5, -6}, 7});
    const auto three = data.ReadThree();
    EXPECT_EQ(three.left.off, 1);
    EXPECT_EQ(three.centre.onNegated, -4);
    EXPECT_EQ(three.right.off, 5);
    EXPECT_EQ(three.fbOffset, 7);
    EXPECT_NE(log_.find("Set Left Resist Data = -2 - 1\n"), std::string::npos);
    EXPECT_NE(log_.find("Set Right Resist Data = -6 - 5\n"), std::string::npos);

    data.WriteValue(-17);
    EXPECT_EQ(data.ReadValue(), -17);
    EXPECT_NE(log_.find("Set Resist Data = -17\n"), std::string::npos);

    data.WriteImprinter({12, -59});
    const auto imprinter = data.ReadImprinter();
    EXPECT_EQ(imprinter.trailing, 12);
    EXPECT_EQ(imprinter.leading, -59);
    EXPECT_NE(log_.find("Set Imprinter Resist Data = -59 - 12\n"), std::string::npos);
}

TEST_F(RegistrationOnSimulator, PreviewRoutineFindsThePlantedEdgeOnEveryUnit) {
    for (unsigned seed = 1; seed <= kPopulation; ++seed) {
        const PlantedRegistration planted = PlantedFor(seed);
        const int n = planted.CentreTop();
        SCOPED_TRACE("unit " + std::to_string(seed) + ", top " + std::to_string(n) + " lines");
        StartUnit(seed, planted);
        const auto preview = CRegistrationAdjustment(Scanner()).PreviewRegistration();
        // The starting value -24 dots holds the edge back by 12 lines; r = 2e - 24 = 2N,
        // limited to +-18.
        EXPECT_EQ(preview.edge, 12 + n);
        EXPECT_EQ(preview.value, std::clamp(2 * n, -18, 18));
        EXPECT_EQ(CRegistrationData(Scanner()).ReadValue(), preview.value);
        EXPECT_NE(log_.find("Set Resist Data = -24\n"), std::string::npos);
        EXPECT_NE(log_.find("Set Resist Data = " + std::to_string(preview.value) + "\n"),
                  std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(folder_.Path() / "PreViewFront.bmp"));
        // The next scan starts with the sheet's top edge, or as near as the limit allowed.
        EXPECT_NEAR(ScannedTopEdge(), n - preview.value / 2, 1);
    }
}

// The full routine with one position (the ordinary feed, columns at 1/6 and 5/6) and with
// three (acquisition modes 248, 247, 246), each over the population: the values are the
// planted errors in dots, and once written the next ordinary scan starts at the top edge.
TEST_F(RegistrationOnSimulator, FullRoutineMeasuresEachPositionOnEveryUnit) {
    for (const int positions : {1, 3}) {
        for (unsigned seed = 1; seed <= kPopulation; ++seed) {
            const PlantedRegistration planted = PlantedFor(seed);
            SCOPED_TRACE(std::to_string(positions) + " positions, unit " + std::to_string(seed));
            StartUnit(seed, planted);
            log_.clear();
            const auto last = CRegistrationAdjustment(Scanner()).Run(true, positions);
            EXPECT_NE(log_.find("Regist Adjustment\r\n"), std::string::npos);
            // The starting values on = off = M = 100 dots hold the top edge back by 50
            // lines and let the page run 50 lines past the trailing edge. The bottom search
            // counts from the last line to the step, one line short of the backing after the
            // sheet, and the sheet's last line is partly backing: off = -2 x bottom + 2, a
            // line either way.
            const int off = -2 * planted.bottom + 2;
            CRegistrationData data(Scanner());
            if (positions == 1) {
                EXPECT_EQ(last.top, 50 + planted.CentreTop());
                EXPECT_EQ(last.on, -2 * planted.CentreTop());
                const auto written = data.ReadSingle();
                EXPECT_EQ(written.position.onNegated, 2 * planted.CentreTop());
                EXPECT_NEAR(written.position.off, off, 2);
                EXPECT_NEAR(written.fbOffset, planted.fbOffset, 2);
            } else {
                // The right position is measured last.
                EXPECT_EQ(last.top, 50 + planted.top + planted.position[2]);
                const auto written = data.ReadThree();
                const CRegistrationData::Position* measured[3] = {&written.left, &written.centre,
                                                                  &written.right};
                for (int i = 0; i < 3; ++i) {
                    SCOPED_TRACE("position " + std::to_string(i));
                    EXPECT_EQ(measured[i]->onNegated, 2 * (planted.top + planted.position[i]));
                    EXPECT_NEAR(measured[i]->off, off, 2);
                }
                EXPECT_NEAR(written.fbOffset, planted.fbOffset, 2);
                EXPECT_NE(log_.find("Set Center Resist Data = "), std::string::npos);
            }
            EXPECT_NEAR(ScannedTopEdge(), 0, 1);
        }
    }
}

// The scanner's own routine (three positions on an HXD-118) over the population, with the
// back sensor lagging 6 dots behind the front and leading it by 4: the FB offset written is
// that lag, and with it in force the next duplex sheet shows both sides' top edges on the
// same line.
TEST_F(RegistrationOnSimulator, FbOffsetIsTheBackSensorsLagOnEveryUnit) {
    for (const int lag : {6, -4}) {
        for (unsigned seed = 1; seed <= kPopulation; ++seed) {
            SCOPED_TRACE("lag " + std::to_string(lag) + " dots, unit " + std::to_string(seed));
            PlantedRegistration planted = PlantedFor(seed);
            planted.fbOffset = lag;
            StartUnit(seed, planted);
            Scanner().RegistrationAdjustment();
            const auto written = CRegistrationData(Scanner()).ReadThree();
            EXPECT_NEAR(written.fbOffset, lag, 2);
            EXPECT_NEAR(TopEdgeLag(), 0, 1);
        }
    }
}

// With a small limit M the planted edges put the on or the off value beyond -M..M: the run
// fails with that value's text after writing its debug files and message, and the scanner
// keeps the starting values (M, -M, FB offset 0), not the values measured.
TEST_F(RegistrationOnSimulator, AValueBeyondTheLimitFailsAndLeavesTheStartingValues) {
    struct Case {
        const char* name;
        int top;
        const char* error;
    };
    // M = 10 dots holds the top edge back 5 lines: on = 10 - 2 x (5 + top). The trailing
    // margin of every planted chart (3 mm and more) puts the off value near -70.
    const Case cases[] = {
        {"top edge 8 lines late: on -16", 8, CRegistrationAdjustment::kOnError},
        {"top edge in time: off near -70", 0, CRegistrationAdjustment::kOffError},
    };
    CMemoryProfileStore profile;
    profile.SetInt("Scanner", "DebugRegistAdjust", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantedRegistration planted = PlantedFor(2);
        planted.top = c.top;
        planted.position[1] = 0;
        StartUnit(2, planted);
        Scanner().ProfileSettings().SetInt("Resist Max", 10);
        Scanner().Acquisition().SetProfileStore(&profile);
        try {
            CRegistrationAdjustment(Scanner()).Run(true, 1);
            FAIL() << "no error";
        } catch (const CCmdError& error) {
            EXPECT_EQ(error.Text(), c.error);
        }
        for (const char* file :
             {"DebugAdjust.bmp", "DebugAdjustBack.bmp", "DebugAdjustL.txt", "DebugAdjustR.txt"}) {
            EXPECT_TRUE(std::filesystem::exists(folder_.Path() / file)) << file;
            std::filesystem::remove(folder_.Path() / file);
        }
        const auto notices = Notices(Scanner());
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].rfind("On Regist dot ", 0), 0u) << notices[0];
        EXPECT_NE(notices[0].find("MaxRegist: 10 dot"), std::string::npos) << notices[0];
        const auto left = CRegistrationData(Scanner()).ReadSingle();
        EXPECT_EQ(left.position.off, 10);
        EXPECT_EQ(left.position.onNegated, -10);
        EXPECT_EQ(left.fbOffset, 0);
        EXPECT_EQ(log_.find("Saving Regist Data..."), std::string::npos);
        log_.clear();
    }
}

TEST_F(RegistrationOnSimulator, PreviewWithoutAnEdgeKeepsTheValueAndFails) {
    nlohmann::json config = UnitConfig(4);
    // A blank sheet as dark as the backing shows no edge.
    config["imaging"]["chart"]["sheetWhite"] = 0.60;
    config["imaging"]["chart"]["backingRipple"] = 0.0;
    config["imaging"]["chart"]["front"] = nlohmann::json::array();  // nothing printed
    Start(config.dump());
    Scanner().Acquisition().SetTempFolder(folder_.Path());
    sim_->SetPaperOnTray(true);
    CRegistrationData(Scanner()).WriteValue(7);
    try {
        CRegistrationAdjustment(Scanner()).PreviewRegistration();
        FAIL() << "no error";
    } catch (const CCmdError& error) {
        EXPECT_EQ(error.Text(), CRegistrationAdjustment::kNoEdge);
    }
    EXPECT_EQ(CRegistrationData(Scanner()).ReadValue(), 7);
}

TEST_F(RegistrationOnSimulator, FullRoutineRefusesAPositionCountOtherThanOneOrThree) {
    Start();
    Scanner().SetLogWriter([this](const std::string& line) { log_ += line; });
    EXPECT_THROW(CRegistrationAdjustment(Scanner()).Run(true, 2), CCmdError);
    EXPECT_NE(log_.find("nRegistAdjustmentCnt is invalid: 2\n"), std::string::npos);
}

}  // namespace
}  // namespace scanner_test
