// The operator's hand as the virtual scanner panel lends it: keys held while a button is
// down, the registration sensor and the cover, sheets onto the tray and off it, and the
// choice of the test chart or blank paper, kept for the next program like every operator
// action.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Scanner/ScannerFixture.h"
#include "SimRig.h"
#include "scan/CImage.h"
#include "sim/CSimEngine.h"
#include "sim/CSimOperatorPanel.h"

namespace {

using Key = CSimOperatorPanel::Key;

}  // namespace

TEST(SimOperatorPanel, InputsFollowTheHandAndTheTrayCountsSheets) {
    SimRig rig;
    CSimOperatorPanel panel(rig.Scanner());
    EXPECT_EQ(panel.Read(), CSimOperatorPanel::View{}) << "a new scanner: nothing done";

    struct Case {
        Key key;
        std::uint32_t bit;
    };
    for (const Case& c :
         {Case{Key::Stop, CSimEngine::kBitStopKey}, Case{Key::Start, CSimEngine::kBitStartKey},
          Case{Key::Power, CSimEngine::kBitPowerKey}}) {
        panel.HoldKey(c.key, true);
        EXPECT_EQ(panel.Read().sensorState, c.bit);
        panel.HoldKey(c.key, false);
        EXPECT_EQ(panel.Read().sensorState, 0u);
    }
    panel.CoverRegistrationSensor(true);
    panel.OpenCover(true);
    CSimOperatorPanel::View view = panel.Read();
    EXPECT_TRUE(view.registrationCovered && view.coverOpen);

    struct TrayStep {
        const char* what;
        std::function<void()> act;
        int sheets;
    };
    const TrayStep steps[] = {
        {"one sheet", [&] { panel.AddSheets(1); }, 1},
        {"ten more", [&] { panel.AddSheets(10); }, 11},
        {"nothing added", [&] { panel.AddSheets(0); }, 11},
        {"taken off", [&] { panel.TakePaperOff(); }, 0},
        {"an endless stack", [&] { rig.Scanner().SetPaperOnTray(true); }, -1},
        {"stays endless", [&] { panel.AddSheets(3); }, -1},
        {"counted again",
         [&] {
             rig.Scanner().SetSheetsOnTray(2);
             panel.AddSheets(1);
         },
         3},
    };
    for (const TrayStep& step : steps) {
        step.act();
        EXPECT_EQ(panel.Read().sheetsOnTray, step.sheets) << step.what;
    }

    // The next program on the folder finds the bench as the panel left it.
    panel.UseBlankSheets(true);
    rig.Restart();
    CSimOperatorPanel again(rig.Scanner());
    view = again.Read();
    EXPECT_EQ(view.sheetsOnTray, 3);
    EXPECT_TRUE(view.blankSheets);
    EXPECT_TRUE(view.coverOpen && view.registrationCovered);
}

TEST(SimOperatorPanel, ScriptedBlankSheetsStayChosenAndTheirChoiceEnds) {
    SimRig rig(R"({"operator": [{"at": 10, "action": "blankSheets"},
                                {"at": 50, "action": "blankSheets", "value": false}]})");
    CSimOperatorPanel panel(rig.Scanner());
    EXPECT_FALSE(panel.Refresh().blankSheets);
    rig.Clock().Advance(std::chrono::milliseconds(20));
    EXPECT_TRUE(panel.Refresh().blankSheets);
    rig.Clock().Advance(std::chrono::milliseconds(40));
    EXPECT_FALSE(panel.Refresh().blankSheets);
}

// A sheet of the test chart carries its dark marks and band; blank paper of the same size
// reads white from its top edge to its end.
class SimSheetKindTest : public scanner_test::ScannerOnSimulator {
protected:
    // Dark lines (below 100) of the centre column within the sheet of a 300 dpi gray scan.
    int DarkLinesInTheSheet() {
        CScannerCorvid& s = Scanner();
        s.duplex = 0;
        s.xResolution = 300;
        s.yResolution = 300;
        s.bitsPerSample = 8;
        s.samplesPerPixel = 1;
        s.imageComposition = 2;
        s.furtherValues[0] = s.furtherValues[1] = 128;
        s.SetWidth(2480);
        s.AdjustLampAnapro(false);
        const std::unique_ptr<CImage> image =
            s.Acquisition().ScanSheet(0, 0, 2480, 3507, 300, 300, false, false);
        std::vector<std::uint8_t> column;
        EXPECT_TRUE(image->ColumnProfile(column, 1240));
        // From 5 mm past the top edge to the window's end, which lies inside the sheet's
        // trailing band.
        return static_cast<int>(std::count_if(column.begin() + 60, column.end(),
                                              [](std::uint8_t v) { return v < 100; }));
    }
};

TEST_F(SimSheetKindTest, BlankPaperHasNoneOfTheChartsMarks) {
    Start(R"({"operator": [{"at": 0, "action": "paperOnTray"}]})");
    Scanner().Acquisition().SetTempFolder(folder_.Path());
    EXPECT_GT(DarkLinesInTheSheet(), 20) << "the test chart's marks";
    sim_->SetBlankSheets(true);
    EXPECT_EQ(DarkLinesInTheSheet(), 0) << "blank paper";
    sim_->SetBlankSheets(false);
    EXPECT_GT(DarkLinesInTheSheet(), 20) << "the test chart again";
}
