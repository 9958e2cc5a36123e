/*
 * Runs the scanner object against a simulated HXD-118 whose state lives in a temporary folder for
 * as long as the fixture lives. Scanner objects that Connect creates in turn therefore see one
 * unit, as successive runs of the tool would. Connect makes the still-image transport fail to
 * open, so each object connects over the simulated ASPI side.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "Scanner/CScannerCorvid.h"
#include "sim/CSimScanner.h"
#include "support/ScriptedTransport.h"
#include "support/SimCommandObject.h"
#include "support/TestPaths.h"

namespace {

// Two scanner objects in turn in front of one simulated scanner, as two runs of the tool.
class ScanSetupOnSimulator : public ::testing::Test {
protected:
    ScanSetupOnSimulator() {
        const auto configFile = folder_.Path() / "config.json";
        std::ofstream(configFile) << "{}";
        SimOptions options;
        options.resetDelay = std::chrono::milliseconds(5);
        sim_ = std::make_unique<CSimScanner>(folder_.Path() / "state", configFile, options);
    }

    std::unique_ptr<CScannerCorvid> Connect() {
        auto stillImage = std::make_unique<ScriptedTransport>();
        stillImage->SetOpenResult(false);
        auto scanner = std::make_unique<CScannerCorvid>(
            std::move(stillImage), std::make_unique<SimCommandObject>(*sim_, "ASPI HXD-118"));
        // This is EXPECT rather than ASSERT because a gtest ASSERT can only be used in a function
        // returning void, and this one returns the scanner.
        EXPECT_TRUE(scanner->Open(0u));
        return scanner;
    }

    TestPaths::ScopedTempDir folder_;
    std::unique_ptr<CSimScanner> sim_;
};

TEST_F(ScanSetupOnSimulator, TheScannerAcceptsTheSetUpOfAScan) {
    auto scanner = Connect();
    scanner->SetResolution(300);
    scanner->bitsPerSample = 8;
    // Each set-up step must be accepted by the simulator without throwing.
    EXPECT_NO_THROW(scanner->DefineScanMode());
    EXPECT_NO_THROW(scanner->DefineFilterScanMode());
    EXPECT_NO_THROW(scanner->SetWindow(0));
    EXPECT_NO_THROW(scanner->SetWindow(1));
    EXPECT_NO_THROW(scanner->SendAdjustmentData());
    EXPECT_NO_THROW(scanner->ResetScanMode());
}

TEST_F(ScanSetupOnSimulator, ColourModeValuesComeBackAsSaved) {
    {
        auto first = Connect();
        // The seventh member is the YG drive, as the checks below read it.
        first->workingLeds[0] = {300, 310, 320, 0, 0, 0, 12};
        first->workingLeds[1] = {400, 410, 420, 0, 0, 0, 13};
        first->gains[0][0] = 40;
        first->gains[0][1] = 41;
        first->offsets[0][0] = 5;
        first->colourModeLeds[tagSETTING::kRedEmphasis][0] = {501, 502, 503, 0, 0, 0, 7};
        first->ColourModeGains(tagSETTING::kEmboss)[0] = 66;
        first->SaveColourModeValues();
    }

    auto second = Connect();
    second->ReadColourModeValues();
    const auto& red = second->colourModeLeds[tagSETTING::kRedEmphasis][0];
    EXPECT_EQ(red.Red, 501);
    EXPECT_EQ(red.Green, 502);
    EXPECT_EQ(red.Blue, 503);
    EXPECT_EQ(red.YG, 7);
    EXPECT_EQ(second->ColourModeGains(tagSETTING::kEmboss)[0], 66);
    // Besides the colour-mode values, the working drives, gains and offsets also come back.
    EXPECT_EQ(second->workingLeds[0].Red, 300);
    EXPECT_EQ(second->workingLeds[1].Blue, 420);
    EXPECT_EQ(second->workingLeds[1].YG, 13);
    EXPECT_EQ(second->gains[0][1], 41);
    EXPECT_EQ(second->offsets[0][0], 5);
}

}  // namespace
