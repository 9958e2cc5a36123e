/*
 * Checks the pages the scanner object sends to set up a scan against the still-image transport's
 * log after a connect. These are the define-scan-mode pages, the two windows, the adjustment block
 * and the scan command, along with reading back and resetting the scan mode and saving and reading
 * the colour-mode values. Most tests change fields of the object's own record after Connect, then
 * compare bytes at fixed offsets of the logged data. Scripted replies are built by the page
 * classes themselves, so reading is checked to fill the record that the sending side encodes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScannerFixture.h"
#include "commands/CCDB_AdjustData.h"
#include "commands/CCDB_DefineScanMode.h"
#include "commands/CCDB_LightAdjMode.h"
#include "commands/CCDB_ReadScanMode.h"
#include "commands/CCDB_Scan.h"
#include "commands/CCDB_SetWindow.h"

namespace scanner_test {
namespace {

class ScannerScanSetupTest : public ScannerFixture {};

// After identification the record holds the profile defaults: 600 dpi, 5104 x 1000
// pixels, both sides, 12 bits gray, line order.
TEST_F(ScannerScanSetupTest, ScanSetupSendsThePagesOfTheScannersRecord) {
    Connect();
    // The left edge is given in pixels; the window below carries it as 12, doubled like the width
    // and length.
    scanner->left = 6;
    scanner->scanModeFlag = 1;
    scanner->filterB[1] = 9;
    scanner->additionalModeFlag = 1;
    scanner->gains[0][3] = 0x33;

    scanner->DefineScanMode();
    scanner->DefineFilterScanMode();
    scanner->DefineAdditionalScanMode(0);
    scanner->DefineAdditionalScanMode(1);
    scanner->SetWindow(0);
    scanner->SetWindow(1);
    scanner->SendAdjustmentData();
    scanner->Scan();

    const auto log = sti->Log();
    // The log holds four define-scan-mode pages, two windows, one adjustment block and one scan,
    // in the order they were called.
    ASSERT_EQ(log.size(), 8u);
    const Bytes defineScanMode = CCDB_DefineScanMode(20).Vector();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(log[i].cdb, defineScanMode) << i;
        ASSERT_EQ(log[i].dataOut.size(), 20u) << i;
    }
    // Byte 4 of each 20-byte page says which page it is: 0x32 for the scan mode, 0x36 for the
    // filter and 0x30 for the additional mode.
    EXPECT_EQ(log[0].dataOut[4], 0x32);
    EXPECT_EQ(log[0].dataOut[6], 2);      // both sides
    EXPECT_EQ(log[0].dataOut[10], 0x20);  // scan-mode flag
    EXPECT_EQ(log[1].dataOut[4], 0x36);
    EXPECT_EQ(log[1].dataOut[18], 9);
    EXPECT_EQ(log[2].dataOut[4], 0x30);
    // With additionalModeFlag set, side 0 carries 1 at byte 6, while side 1 keeps the template's
    // 0.
    EXPECT_EQ(log[2].dataOut[6], 1);
    EXPECT_EQ(log[3].dataOut[6], 0);  // kept as the template
    for (int side : {0, 1}) {
        const auto& window = log[4 + side];
        EXPECT_EQ(window.cdb, CCDB_SetWindow().Vector());
        CPageData page(window.dataOut);
        ASSERT_EQ(page.Size(), 52u);
        // Byte 8 is the side the window is for; positions and sizes at 600 dpi are doubled, so 6,
        // 5104 and 1000 become 12, 10208 and 2000.
        EXPECT_EQ(page.GetByte(8), side);
        EXPECT_EQ(page.Get16(10), 600);
        EXPECT_EQ(page.Get32(14), 12u);     // 6 px at 600 dpi
        EXPECT_EQ(page.Get32(22), 10208u);  // 5104 px
        EXPECT_EQ(page.Get32(26), 2000u);   // 1000 lines
        EXPECT_EQ(page.GetByte(34), 12);
    }
    EXPECT_EQ(log[6].cdb, CCDB_AdjustData::SendBlock().Vector());
    // The gains[0][3] value set above comes out as the first byte of the adjustment block.
    EXPECT_EQ(log[6].dataOut.at(0), 0x33);
    EXPECT_EQ(log[7].cdb, CCDB_Scan(2).Vector());
    // A duplex scan sends two window identifiers, 0 and 1.
    EXPECT_EQ(log[7].dataOut, (Bytes{0x00, 0x01}));
}

TEST_F(ScannerScanSetupTest, ExplicitRecordsAreSentInsteadOfTheScanners) {
    Connect();
    // The changes go to a copy of the record; the scanner's own record stays at 600 dpi, as the
    // last check confirms.
    CSetting copy(scanner->Record());
    copy.xResolution = 300;
    copy.width = 2550;
    copy.workingLeds[1].Blue = 0x0123;
    copy.acquisitionMode = 253;

    scanner->SetWindow(1, copy);
    scanner->SendAdjustmentData(copy);

    const auto log = sti->Log();
    ASSERT_EQ(log.size(), 2u);
    // 2550 pixels at 300 dpi come out as 10200, four times the width, where 600 dpi only doubles
    // it.
    EXPECT_EQ(CPageData(log[0].dataOut).Get32(22), 10200u);
    // Offset 32 of the adjustment data carries the back side's blue drive from the copy.
    EXPECT_EQ(CPageData(log[1].dataOut).Get16(32), 0x0123);
    EXPECT_EQ(scanner->xResolution, 600);
}

TEST_F(ScannerScanSetupTest, AWindowWithoutResolutionIsRefusedBeforeAnythingIsSent) {
    Connect();
    scanner->yResolution = 0;
    EXPECT_THROW(scanner->SetWindow(0), CCmdError);
    // The missing yResolution is caught before any command reaches the transport.
    EXPECT_TRUE(sti->Log().empty());
}

TEST_F(ScannerScanSetupTest, ScanSendsTheWindowIdentifiersOfTheAcquisitionMode) {
    Connect();
    scanner->duplex = 0;
    scanner->acquisitionMode = 255;
    scanner->Scan();
    scanner->duplex = 1;
    scanner->acquisitionMode = 511;
    scanner->Scan();
    const auto log = sti->Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].cdb, CCDB_Scan(1).Vector());
    // A single side gives a scan command with one identifier; the identifiers follow the
    // acquisition mode rather than the side numbers sent in the first test.
    EXPECT_EQ(log[0].dataOut, (Bytes{0xFF}));
    EXPECT_EQ(log[1].dataOut, (Bytes{0xFE, 0xFE}));
}

TEST_F(ScannerScanSetupTest, ResetScanModeSendsBackTheReadPageAndIgnoresFailures) {
    Connect();
    Bytes read(20, 0);
    read[4] = 0x32;
    read[5] = 0x0E;
    read[6] = 0x42;
    read[10] = 0x35;
    // Byte 10 of this page holds 0x35; the reset sends the page back unchanged except for byte 10,
    // which becomes 0x02.
    sti->Expect(CCDB_ReadScanMode()).Reply(read);
    sti->Expect(CCDB_DefineScanMode(20)).Succeed();
    scanner->ResetScanMode();
    ASSERT_TRUE(sti->ScriptDone());
    Bytes sent = read;
    sent[10] = 0x02;
    EXPECT_EQ(sti->Log().at(1).dataOut, sent);

    sti->ClearLog();
    // Sense key 5 with ASC 0x24 makes the read fail; the failure is swallowed and no define
    // command follows.
    sti->Expect(CCDB_ReadScanMode()).Sense(5, 0x24, 0);
    EXPECT_NO_THROW(scanner->ResetScanMode());
    EXPECT_EQ(sti->Log().size(), 1u);  // a page that was not read is not sent

    sti->ClearLog();
    sti->Expect(CCDB_ReadScanMode()).Reply(read);
    // A failing define is swallowed too, and the script still runs to its end.
    sti->Expect(CCDB_DefineScanMode(20)).Sense(5, 0x26, 0);
    EXPECT_NO_THROW(scanner->ResetScanMode());
    EXPECT_TRUE(sti->ScriptDone());
}

TEST_F(ScannerScanSetupTest, ReadingAdjustmentPagesFillsTheScannersRecord) {
    Connect();
    CSetting source(scanner->Record());
    source.gains[0][4] = 0x44;
    source.workingLeds[0].Green = 0x0456;
    source.colourModeLeds[tagSETTING::kGray][1].Red = 0x0321;
    source.ColourModeGains(tagSETTING::kGray)[0] = 0x12;
    // The replies are encoded by the page classes from a changed copy of the record, so the check
    // covers that reading decodes what those classes encode.
    sti->Expect(CCDB_AdjustData::ReadBlock()).Reply(CCDB_AdjustData(source));
    sti->Expect(commands::ReadLightAdjMode()).Reply(CCDB_LightAdjMode(source));

    scanner->ReadAdjustmentData();
    EXPECT_EQ(scanner->gains[0][4], 0x44);
    EXPECT_EQ(scanner->workingLeds[0].Green, 0x0456);

    scanner->ReadColourModeValues();
    EXPECT_EQ(scanner->colourModeLeds[tagSETTING::kGray][1].Red, 0x0321);
    // Reading the colour-mode values makes Gray the current mode, so its LED drives and gains
    // replace the working ones.
    EXPECT_EQ(scanner->workingLeds[1].Red, 0x0321);  // Gray is now current
    EXPECT_EQ(scanner->gains[0][0], 0x12);
    EXPECT_TRUE(sti->ScriptDone());
}

TEST_F(ScannerScanSetupTest, SavingColourModeValuesLogsAndSendsTheWorkingValuesAsGray) {
    Connect();
    std::vector<std::string> lines;
    scanner->SetLogWriter([&](const std::string& line) { lines.push_back(line); });
    scanner->workingLeds[0] = {101, 102, 103, 0, 0, 0, 0x1FE};
    scanner->gains[0][0] = 21;
    scanner->gains[0][1] = 22;
    scanner->ColourModeOffsets(tagSETTING::kEmboss)[0] = 77;

    scanner->SaveColourModeValues();

    ASSERT_EQ(sti->Log().size(), 1u);
    EXPECT_EQ(sti->Log()[0].cdb, commands::SendLightAdjMode().Vector());
    // A single light-adjust page is sent: front red at offset 0, front blue at 4, and the front
    // and back gains at bytes 12 and 14.
    const CPageData page(sti->Log()[0].dataOut);
    EXPECT_EQ(page.Get16(0), 101);
    EXPECT_EQ(page.Get16(4), 103);
    EXPECT_EQ(page.GetByte(12), 21);
    EXPECT_EQ(page.GetByte(14), 22);
    // Only the low byte of the YG value 0x1FE is sent, and the log prints it as 254.
    EXPECT_EQ(page.GetByte(144), 0xFE);

    // A heading, the values for each mode and side, and a closing line make 82 entries; entries 67
    // and 68 hold the Gray gains, and entry 80 the Emboss front offset.
    ASSERT_EQ(lines.size(), 82u);
    EXPECT_EQ(lines.front(), "SAVE ADJUSTMENT DATA ----------------->\n");
    EXPECT_EQ((std::vector<std::string>(lines.begin() + 1, lines.begin() + 7)),
              (std::vector<std::string>{"\tGray\n", "\t\tFront\n", "\t\t\tRed = 101\n",
                                        "\t\t\tGreen = 102\n", "\t\t\tBlue = 103\n",
                                        "\t\t\tYG = 254\n"}));
    EXPECT_EQ(lines[67], "\tGain Gray  Front (21)\n");
    EXPECT_EQ(lines[68], "\tGain Gray  Back  (22)\n");
    EXPECT_EQ(lines[80], "\tOffset Emboss Front (77)\n");
    EXPECT_EQ(lines.back(), "SAVE ADJUSTMENT DATA <-----------------\n");
}

}  // namespace
}  // namespace scanner_test
