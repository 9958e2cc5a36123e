#include <gtest/gtest.h>

#include <string>

#include "Scanner/adjust/CEdgeSearch.h"
#include "Scanner/adjust/CRegistrationAdjustment.h"
#include "Scanner/adjust/CRegistrationData.h"
#include "ScannerFixture.h"
#include "SimUnitPopulation.h"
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

class RegistrationOnSimulator : public ScannerOnSimulator {
protected:
    void StartWithTopError(unsigned seed, double linesAt300) {
        nlohmann::json config = UnitConfig(seed);
        config["imaging"]["chart"]["topErrorMm"] = linesAt300 * 25.4 / 300.0;
        StartFresh(config.dump());
        Scanner().Acquisition().SetTempFolder(folder_.Path());
        Scanner().SetLogWriter([this](const std::string& line) { log_ += line; });
        sim_->SetPaperOnTray(true);
    }
    // The top edge of the sheet in a 300 dpi gray scan with the values the scanner holds.
    int ScannedTopEdge() {
        CScannerCorvid& s = Scanner();
        s.duplex = 0;
        s.acquisitionMode = 0;
        const auto image = s.Acquisition().ScanSheet(0, 0, 2480, 3507, 300, 300, true, false);
        std::vector<std::uint8_t> column;
        EXPECT_TRUE(image->ColumnProfile(column, s.MaxWidth() / 2));
        // The first line that is clearly the sheet's white, not the backing.
        for (std::size_t y = 0; y < column.size(); ++y) {
            if (column[y] > column.back() + 20 || column[y] > 150) {
                return static_cast<int>(y);
            }
        }
        return -1;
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
        const int planted = 2 + static_cast<int>(seed % 7);  // lines at 300 dpi
        SCOPED_TRACE("unit " + std::to_string(seed) + ", " + std::to_string(planted) + " lines");
        StartWithTopError(seed, planted);
        const auto preview = CRegistrationAdjustment(Scanner()).PreviewRegistration();
        // -24 dots put the edge 12 lines further down; the routine takes them off again.
        EXPECT_NEAR(preview.edge, 12 + planted, 1);
        EXPECT_EQ(preview.value, CRegistrationAdjustment::PreviewValue(preview.edge));
        EXPECT_NEAR(preview.value, 2 * planted, 2);
        EXPECT_EQ(CRegistrationData(Scanner()).ReadValue(), preview.value);
        EXPECT_TRUE(std::filesystem::exists(folder_.Path() / "PreViewFront.bmp"));
        // The written value moves the next scan's edge to the top of the image.
        sim_->SetPaperOnTray(true);
        EXPECT_LE(ScannedTopEdge(), 2);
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
