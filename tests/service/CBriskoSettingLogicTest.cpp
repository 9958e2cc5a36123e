/*
 * Tests the static helpers of CBriskoSettingLogic. Open turns a CSetting into the window's choices
 * (colour, resolution index, side and shading), and Copy writes choices back into a CSetting. The
 * remaining helpers check second-test-scan input, map shading choices to codes and keep the last
 * file name in a profile store. No scanner is involved, and each test builds its CSetting with
 * Settings.
 */
#include "service/CBriskoSettingLogic.h"

#include <gtest/gtest.h>

#include "base/CMemoryProfileStore.h"
#include "commands/CSetting.h"

namespace {

using Choices = CBriskoSettingLogic::Choices;
using Shading = CBriskoSettingLogic::Shading;

// Sets only composition, horizontal resolution, data order and duplex; the narrowing casts match
// the field widths.
CSetting Settings(int composition, int xResolution, int dataOrder, int duplex) {
    CSetting s;
    s.imageComposition = composition;
    s.xResolution = static_cast<std::uint16_t>(xResolution);
    s.dataOrder = static_cast<std::uint8_t>(dataOrder);
    s.duplex = duplex;
    return s;
}

TEST(BriskoSettingLogic, OpeningShowsTheSettings) {
    struct Case {
        int composition, xResolution, dataOrder, duplex;
        bool colour;
        int resolutionIndex, sideIndex;
        bool sideListEnabled;
    };
    // Composition 5 shows as colour and 2 as gray, resolutions 100, 200, 300 and 600 map to
    // indexes 0 to 3, and duplex 1 chooses kDuplex.
    const Case cases[] = {
        {5, 300, 16, 1, true, 2, CBriskoSettingLogic::kDuplex, true},
        {2, 600, 16, 0, false, 3, CBriskoSettingLogic::kSimplex, true},
        {2, 200, 16, 0, false, 1, CBriskoSettingLogic::kSimplex, true},
        // A resolution not in the list shows "100".
        {2, 400, 16, 0, false, 0, CBriskoSettingLogic::kSimplex, true},
        // Pixel order: duplex is cleared, the first entry shown and the list disabled.
        {2, 300, 32, 1, false, 2, 0, false},
    };
    for (const Case& c : cases) {
        CSetting s = Settings(c.composition, c.xResolution, c.dataOrder, c.duplex);
        // Open takes the setting by reference, so it can change it, as the pixel-order case shows.
        const Choices choices = CBriskoSettingLogic::Open(s);
        SCOPED_TRACE(c.xResolution);
        EXPECT_EQ(choices.colour, c.colour);
        EXPECT_EQ(choices.resolutionIndex, c.resolutionIndex);
        EXPECT_EQ(choices.sideIndex, c.sideIndex);
        EXPECT_EQ(choices.sideListEnabled, c.sideListEnabled);
        // Opening never preselects a shading choice.
        EXPECT_EQ(choices.shading, Shading::None);
        if (!c.sideListEnabled) {
            EXPECT_EQ(s.duplex, 0);
        }
    }
}

TEST(BriskoSettingLogic, CopyingPutsTheChoicesIntoTheSettings) {
    // Starts from gray at 600 dpi in pixel order, so the test can see that Copy resets the data
    // order to 16.
    CSetting s = Settings(2, 600, 32, 0);
    for (auto* pair : {s.filterA, s.filterB, s.filterC}) {
        pair[0] = 7;
        pair[1] = 9;
    }
    Choices choices;
    choices.colour = true;
    choices.resolutionIndex = 2;  // "300"
    choices.sideIndex = CBriskoSettingLogic::kDuplex;
    // Colour sets composition 5 with three samples per pixel, and index 2 becomes 300 dpi.
    CBriskoSettingLogic::Copy(choices, s);
    EXPECT_EQ(s.xResolution, 300);
    EXPECT_EQ(s.dataOrder, 16);
    EXPECT_EQ(s.imageComposition, 5);
    EXPECT_EQ(s.samplesPerPixel, 3);
    EXPECT_EQ(s.duplex, 1);
    // Only the front's filter bytes are cleared.
    for (auto* pair : {s.filterA, s.filterB, s.filterC}) {
        EXPECT_EQ(pair[0], 0);
        EXPECT_EQ(pair[1], 9);
    }

    choices.colour = false;
    choices.resolutionIndex = 0;
    choices.sideIndex = CBriskoSettingLogic::kSimplex;
    // A second copy with gray, index 0 and simplex overwrites every field the first copy set.
    CBriskoSettingLogic::Copy(choices, s);
    EXPECT_EQ(s.xResolution, 100);
    EXPECT_EQ(s.imageComposition, 2);
    EXPECT_EQ(s.samplesPerPixel, 1);
    EXPECT_EQ(s.duplex, 0);
}

TEST(BriskoSettingLogic, SecondTestScanChecksAndCodes) {
    // Valid sides are 0 and 1 and valid resolution indexes are 0 to 3. A value of -1 means nothing
    // was chosen and gets a "select" text, anything past the end gets an "invalid" text, and
    // nullopt means the scan may run.
    EXPECT_EQ(CBriskoSettingLogic::TestScan2Problem(-1, 0), "select side");
    EXPECT_EQ(CBriskoSettingLogic::TestScan2Problem(2, 0), "invalid side");
    EXPECT_EQ(CBriskoSettingLogic::TestScan2Problem(0, -1), "select resolution");
    EXPECT_EQ(CBriskoSettingLogic::TestScan2Problem(1, 4), "invalid resolution");
    EXPECT_EQ(CBriskoSettingLogic::TestScan2Problem(1, 3), std::nullopt);
    // Each shading choice has a fixed code, and None maps to 0.
    EXPECT_EQ(CBriskoSettingLogic::ShadingCode(Shading::WithShading), 11);
    EXPECT_EQ(CBriskoSettingLogic::ShadingCode(Shading::OnlyShadingData), 22);
    EXPECT_EQ(CBriskoSettingLogic::ShadingCode(Shading::None), 0);
    EXPECT_EQ(CBriskoSettingLogic::ShadingCode(Shading::HsotCorrection), 33);
    EXPECT_EQ(CBriskoSettingLogic::ShadingCode(Shading::Tencho), 44);

    CMemoryProfileStore profile;
    // An empty profile gives an empty name, and SetLastFile then makes LastFile return the stored
    // path unchanged.
    EXPECT_EQ(CBriskoSettingLogic::LastFile(profile), "");
    CBriskoSettingLogic::SetLastFile(profile, "/tmp/scan.tif");
    EXPECT_EQ(CBriskoSettingLogic::LastFile(profile), "/tmp/scan.tif");
}

}  // namespace
