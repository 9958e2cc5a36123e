/*
 * Tests CSetting, a wrapper over the fixed 596-byte tagSETTING record that holds one scan's
 * parameters. The maximum window and bytes per line are derived from the base resolution and
 * maximum size that identification stores. ApplyItem maps numbered items onto single fields and
 * mostly keeps only the low bits of the value. Higher-level calls seed the record from a
 * CScannerProfileSettings, switch colour presets by copying gain groups, LED sets and filters into
 * the working values, and move gray values to and from the working ones. Most tests start from
 * IdentifiedSetting and compare whole records byte for byte.
 */
#include "commands/CSetting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/CCmdError.h"

namespace {

// Compares every byte of the two records, so fields with no named accessor, such as reserved, are
// covered as well.
bool SameBytes(const tagSETTING& a, const tagSETTING& b) {
    return std::memcmp(&a, &b, sizeof(tagSETTING)) == 0;
}

// A record as the scanner object has it after reading a capabilities page: 1200 dpi
// base, 10200 x 16800 base units, 300 dpi gray simplex 8 bits.
CSetting IdentifiedSetting() {
    // Clear runs first so that size is set and every other byte starts at zero.
    CSetting s;
    s.Clear();
    s.baseResolutionX = 1200;
    s.baseResolutionY = 1200;
    s.maxWidth = 10200;
    s.maxLength = 16800;
    s.xResolution = 300;
    s.yResolution = 300;
    s.bitsPerSample = 8;
    s.samplesPerPixel = 1;
    return s;
}

// Returns the seven LED values in field order. The indices used by front and back below count in
// this order, so 0 is Red, 3 OppositeRed and 6 YG.
std::vector<std::uint16_t> Leds(const tagLEDSET& set) {
    return {set.Red,           set.Green,        set.Blue, set.OppositeRed,
            set.OppositeGreen, set.OppositeBlue, set.YG};
}

TEST(CSettingRecord, HasTheFixedSizeAndClearsToZeroWithItsSize) {
    // The test pins the record size, so any change to the layout shows up here first.
    EXPECT_EQ(sizeof(tagSETTING), 596u);

    // A default-constructed CSetting is all zero, size included; only Clear fills in size.
    CSetting s;
    tagSETTING zero{};
    EXPECT_TRUE(SameBytes(s, zero));

    // Filling with 0xA5 proves that Clear overwrites every byte and not just the named fields.
    std::memset(static_cast<tagSETTING*>(&s), 0xA5, sizeof(tagSETTING));
    s.Clear();
    EXPECT_EQ(s.size, 596);
    zero.size = 596;
    EXPECT_TRUE(SameBytes(s, zero));
}

TEST(CSettingRecord, ConstructorsCopyTheWholeRecordOrStartFromZero) {
    CSetting source = IdentifiedSetting();
    // Marks a reserved byte and a colour-mode LED so that a copy limited to the named scan fields
    // would fail.
    source.reserved[45] = 7;
    source.colourModeLeds[tagSETTING::kEmboss][tagSETTING::kBack].YG = 9;

    // Constructing from a CSetting pointer or from Record() copies all 596 bytes.
    EXPECT_TRUE(SameBytes(CSetting(&source), source));
    EXPECT_TRUE(SameBytes(CSetting(source.Record()), source));
    // A null source gives an all-zero record, without the size that Clear would set.
    EXPECT_TRUE(SameBytes(CSetting(nullptr), tagSETTING{}));
}

TEST(CSettingDerived, MaximumsAndBytesPerLine) {
    struct Case {
        std::uint16_t x, y, bits, samples;
        std::int32_t duplex, width;
        std::int32_t maxWidth, maxLength, bytesPerLine;
    };
    // With base 1200 and maxima 10200 x 16800, MaxWidth is maxWidth*x/1200 and MaxLength is
    // maxLength*y/1200, so 300 dpi gives 2550 x 4200 and 700 dpi gives 5950 x 9800. Bytes per line
    // counts width*bits*samples bits, doubles them when duplex is 1, and rounds up to a multiple
    // of 16 bits. For example, 2550*8*3*2 = 122400 bits = 15300 bytes.
    const Case cases[] = {
        {300, 300, 8, 1, 0, 2550, 2550, 4200, 2550},
        {600, 200, 8, 1, 0, 5100, 5100, 2800, 5100},
        {400, 400, 12, 1, 0, 3, 3400, 5600, 6},   // 36 bits round up to 48
        {300, 300, 12, 1, 1, 3, 2550, 4200, 10},  // both sides: 72 bits round up to 80
        {300, 300, 8, 3, 1, 2550, 2550, 4200, 15300},
        {700, 700, 1, 1, 0, 17, 5950, 9800, 4},  // 17 bits round up to 32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " dpi, width " + std::to_string(c.width));
        CSetting s = IdentifiedSetting();
        s.xResolution = c.x;
        s.yResolution = c.y;
        s.bitsPerSample = c.bits;
        s.samplesPerPixel = c.samples;
        s.duplex = c.duplex;
        EXPECT_EQ(s.MaxWidth(), c.maxWidth);
        EXPECT_EQ(s.MaxLength(), c.maxLength);
        EXPECT_EQ(s.BytesPerLineFor(c.width), c.bytesPerLine);
        // SetWidth stores the width and recomputes bytesPerLine by the same rule as
        // BytesPerLineFor.
        s.SetWidth(c.width);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.bytesPerLine, c.bytesPerLine);
    }
}

TEST(CSettingDerived, AnUnknownBaseResolutionGivesNoWindowInsteadOfDividingByZero) {
    CSetting s;
    s.xResolution = 300;
    s.yResolution = 300;
    s.maxWidth = 10200;
    s.maxLength = 16800;
    // With both base resolutions still zero, both maximums come out as 0 and no division by zero
    // happens.
    EXPECT_EQ(s.MaxWidth(), 0);
    EXPECT_EQ(s.MaxLength(), 0);
    // A negative width or length asks for the maximum, which here is 0.
    s.ApplyItem(4, -1);
    s.ApplyItem(5, -1);
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.length, 0);
}

TEST(CSettingDerived, SetResolutionOpensTheWindowToTheMaximum) {
    CSetting s = IdentifiedSetting();
    // SetResolution also resets width, bytesPerLine and length to the new maximum: 10200*600/1200
    // = 5100 columns and 16800*300/1200 = 4200 lines.
    s.SetResolution(600, 300);
    EXPECT_EQ(s.xResolution, 600);
    EXPECT_EQ(s.yResolution, 300);
    EXPECT_EQ(s.width, 5100);
    EXPECT_EQ(s.bytesPerLine, 5100);
    EXPECT_EQ(s.length, 4200);

    // With one argument both resolutions take the value, giving 1700 x 2800 at 200 dpi.
    s.SetResolution(200);
    EXPECT_EQ(s.xResolution, 200);
    EXPECT_EQ(s.yResolution, 200);
    EXPECT_EQ(s.width, 1700);
    EXPECT_EQ(s.length, 2800);
}

// Reads one value of the record for the item table.
using Field = std::function<std::int64_t(const CSetting&)>;

TEST(CSettingItems, EachItemChangesItsField) {
    struct Case {
        int item;
        std::int32_t value;
        Field field;
        std::int64_t expected;
    };
    // front and back build readers for working LED sets 0 and 1; gain and offset read byte i of
    // group 0.
    const auto front = [](int i) {
        return [i](const CSetting& s) { return std::int64_t{Leds(s.workingLeds[0])[i]}; };
    };
    const auto back = [](int i) {
        return [i](const CSetting& s) { return std::int64_t{Leds(s.workingLeds[1])[i]}; };
    };
    const auto gain = [](int i) {
        return [i](const CSetting& s) { return std::int64_t{s.gains[0][i]}; };
    };
    const auto offset = [](int i) {
        return [i](const CSetting& s) { return std::int64_t{s.offsets[0][i]}; };
    };
    // Expected values follow from the setup below: width 1000, length 2001 and a 2550 x 4200
    // maximum at 300 dpi. Items 2 and 12 keep the low 16 bits, and the gain, offset and YG items
    // keep the low byte. A negative width or length takes the maximum. For left and top only -1
    // centres, e.g. (2550-1000)/2 = 775 and (4200-2001)/2 = 1099, and other negatives are stored
    // as given. Item 10 stores bytesPerLine directly without recomputing it.
    const Case cases[] = {
        {1, 1, [](const CSetting& s) { return s.duplex; }, 1},
        {2, 0x10258, [](const CSetting& s) { return s.xResolution; }, 0x258},
        {3, 200, [](const CSetting& s) { return s.yResolution; }, 200},
        {4, 1234, [](const CSetting& s) { return s.width; }, 1234},
        {4, -5, [](const CSetting& s) { return s.width; }, 2550},
        {5, 777, [](const CSetting& s) { return s.length; }, 777},
        {5, -1, [](const CSetting& s) { return s.length; }, 4200},
        {6, -2, [](const CSetting& s) { return s.left; }, -2},
        {6, 10, [](const CSetting& s) { return s.left; }, 10},
        {6, -1, [](const CSetting& s) { return s.left; }, (2550 - 1000) / 2},
        {7, -1, [](const CSetting& s) { return s.top; }, (4200 - 2001) / 2},
        {7, -3, [](const CSetting& s) { return s.top; }, -3},
        {8, 12, [](const CSetting& s) { return s.bitsPerSample; }, 12},
        {9, 3, [](const CSetting& s) { return s.samplesPerPixel; }, 3},
        {10, 4711, [](const CSetting& s) { return s.bytesPerLine; }, 4711},
        {11, 253, [](const CSetting& s) { return s.acquisitionMode; }, 253},
        {12, 0x12345, [](const CSetting& s) { return s.item12Value; }, 0x2345},
        {14, 0x1FE, offset(tagSETTING::kFrontAndFBRed), 0xFE},
        {15, 0x1FD, offset(tagSETTING::kFBGreenGrayOdd), 0xFD},
        {16, 0x1FC, offset(tagSETTING::kBackAndFBBlueGrayEven), 0xFC},
        {18, 0x2AA, gain(tagSETTING::kFrontAndFBRed), 0xAA},
        {19, 0x2AB, gain(tagSETTING::kFBGreenGrayOdd), 0xAB},
        {20, 0x2AC, gain(tagSETTING::kBackAndFBBlueGrayEven), 0xAC},
        {21, 0x10300, front(0), 0x300},
        {21, 300, front(2), 300},
        {21, 300, front(3), 4},  // opposite values untouched
        {22, 301, back(1), 301},
        {22, 301, back(5), 9},
        {23, 1, front(0), 1},
        {25, 2, front(1), 2},
        {27, 3, front(2), 3},
        {29, 4, front(3), 4},
        {31, 5, front(4), 5},
        {33, 6, front(5), 6},
        {24, 11, back(0), 11},
        {26, 12, back(1), 12},
        {28, 13, back(2), 13},
        {30, 14, back(3), 14},
        {32, 15, back(4), 15},
        {34, 16, back(5), 16},
        {33, 6, back(5), 9},  // a front item leaves the back set alone
        {35, 0x1234, front(6), 0x34},
        {36, 0x1256, back(6), 0x56},
        {37, 500, front(1), 500},
        {37, 500, front(2), 500},
        {37, 500, front(0), 1},
        {38, 501, back(1), 501},
        {38, 501, back(2), 501},
        {38, 501, back(0), 7},
        {39, 0x105, [](const CSetting& s) { return s.filterA[0] * 256 + s.filterA[1]; }, 0x0505},
        {40, 6, [](const CSetting& s) { return s.filterA[0] * 256 + s.filterA[1]; }, 0x0600},
        {41, 7, [](const CSetting& s) { return s.filterA[0] * 256 + s.filterA[1]; }, 0x0007},
        {42, 8, [](const CSetting& s) { return s.filterB[0] * 256 + s.filterB[1]; }, 0x0808},
        {43, 9, [](const CSetting& s) { return s.filterB[0] * 256 + s.filterB[1]; }, 0x0900},
        {44, 10, [](const CSetting& s) { return s.filterB[0] * 256 + s.filterB[1]; }, 0x000A},
        {45, 11, [](const CSetting& s) { return s.filterC[0] * 256 + s.filterC[1]; }, 0x0B0B},
        {46, 12, [](const CSetting& s) { return s.filterC[0] * 256 + s.filterC[1]; }, 0x0C00},
        {47, 13, [](const CSetting& s) { return s.filterC[0] * 256 + s.filterC[1]; }, 0x000D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("item " + std::to_string(c.item) + " value " + std::to_string(c.value));
        // Each case starts from a fresh record, so one item's effect never carries into the next.
        CSetting s = IdentifiedSetting();
        s.width = 1000;
        s.length = 2001;
        // The working LED sets get distinct values so that each case can show which LEDs an item
        // leaves alone.
        s.workingLeds[0] = {1, 2, 3, 4, 5, 6, 0};
        s.workingLeds[1] = {7, 8, 9, 10, 11, 9, 0};
        // Items 21 and 22 set Red, Green and Blue of one set, and 37 and 38 set only Green and
        // Blue. Odd items 23 to 33 set one front LED and even items 24 to 34 the matching back
        // LED. In each filter triple, the first item writes the low byte to both bytes and the
        // next two write one byte each.
        s.ApplyItem(c.item, c.value);
        EXPECT_EQ(c.field(s), c.expected);
    }
}

TEST(CSettingItems, ItemsWithoutAFieldChangeNothing) {
    // Numbers outside the table, including those between and after the filter items, leave every
    // byte as it was even with the largest value.
    for (int item : {0, -1, 48, 49, 50, 51, 52, 54, 56, 1000}) {
        SCOPED_TRACE(item);
        CSetting s = IdentifiedSetting();
        // before is a full copy, so SameBytes catches any byte that ApplyItem writes.
        const CSetting before = s;
        s.ApplyItem(item, 0x7FFFFFFF);
        EXPECT_TRUE(SameBytes(s, before));
    }
    CSetting s = IdentifiedSetting();
    const CSetting before = s;
    // Item 53 with value 4 must not touch the record; the ScanSourceMode test shows the values it
    // acts on.
    s.ApplyItem(53, 4);
    EXPECT_TRUE(SameBytes(s, before));
}

TEST(CSettingItems, CentringUsesTheWidthStoredAtThatMoment) {
    CSetting s = IdentifiedSetting();
    s.width = 2000;
    // Centring is computed when item 6 arrives, from the width stored then: (2550-2000)/2 = 275. A
    // later width change does not move left until item 6 is applied again.
    s.ApplyItem(6, -1);
    s.ApplyItem(4, 1000);
    EXPECT_EQ(s.left, (2550 - 2000) / 2);
    s.ApplyItem(6, -1);
    EXPECT_EQ(s.left, (2550 - 1000) / 2);
}

// A model whose sensor delivers fewer columns than the base rule says.
class NarrowSetting : public CSetting {
public:
    using CSetting::CSetting;
    // MaxWidth is virtual, and BaseMaxWidth keeps the base rule (here 2550), so this override
    // yields 2510.
    std::int32_t MaxWidth() const override { return BaseMaxWidth() - 40; }
};

TEST(CSettingItems, WidthItemUsesTheBaseRuleAndCentringTheModelMaximum) {
    NarrowSetting s(IdentifiedSetting().Record());
    // The width item takes the base maximum 2550, but centring uses the overridden MaxWidth:
    // (2510-2000)/2 = 255.
    s.ApplyItem(4, -1);
    EXPECT_EQ(s.width, 2550);
    s.width = 2000;
    s.ApplyItem(6, -1);
    EXPECT_EQ(s.left, (2510 - 2000) / 2);
}

TEST(CSettingItems, GroupWideItemsKeepTheAdjustedGroup) {
    for (int item : {13, 17}) {
        SCOPED_TRACE(item);
        CSetting s = IdentifiedSetting();
        auto& groups = item == 13 ? s.offsets : s.gains;
        // Group 1 is filled with 0x11 to show that items 13 and 17 write the low byte 0xC5 into
        // all nine bytes of groups 0 and 2 to 7 but skip group 1.
        std::memset(groups[1], 0x11, 9);
        s.ApplyItem(item, 0x3C5);
        for (int g = 0; g < 8; ++g) {
            for (int b = 0; b < 9; ++b) {
                EXPECT_EQ(groups[g][b], g == 1 ? 0x11 : 0xC5) << "group " << g << " byte " << b;
            }
        }
        // Each item touches only its own array, so the other array stays zero from Clear.
        auto& other = item == 13 ? s.gains : s.offsets;
        EXPECT_EQ(other[0][0], 0);
    }
}

TEST(CSettingItems, ScanSourceModeFollowsTheFlags) {
    struct Case {
        std::vector<std::int32_t> values;
        int mode;
    };
    // The cases show item 53 acting as flags. Value 1 clears them, 2 and 3 each set one, and 7 is
    // ignored. The mode is 2 if the flag of 2 is set, otherwise 3 if the flag of 3 is set,
    // otherwise 1. So {3, 2} still gives 2 and {2, 3, 1} gives 1.
    const Case cases[] = {
        {{}, 1},     {{2}, 2},       {{3}, 3},       {{2, 3}, 2},
        {{3, 2}, 2}, {{2, 1, 3}, 3}, {{2, 3, 1}, 1}, {{2, 7}, 2},
    };
    for (const Case& c : cases) {
        CSetting s = IdentifiedSetting();
        for (std::int32_t v : c.values) {
            s.ApplyItem(53, v);
        }
        EXPECT_EQ(s.ScanSourceMode(), c.mode) << testing::PrintToString(c.values);
    }
}

TEST(CSettingDefaults, IdentificationSeedsTheScanSettingsFromTheProfile) {
    CSetting s = IdentifiedSetting();
    // These fields start non-zero so the test can show which ones InitScanSettings resets, and
    // that filterC is left alone.
    s.furtherValues[0] = s.furtherValues[1] = 128;
    s.filterA[0] = s.filterB[1] = 5;
    s.filterC[0] = 6;
    CScannerProfileSettings profile;
    profile.SetInt("Gain Default", 0x120);
    profile.SetInt("Offset Default", 7);
    profile.SetInt("LED Default", 0x10300);
    profile.SetInt("Window Width Default", 5103);
    // Gain and offset defaults keep their low byte, so 0x120 puts 0x20 into the first three gain
    // bytes. The offset default goes only to the kFrontAndFBRed and kBackAndFBBlueGrayEven bytes.
    // The LED default 0x300 fills Red, Green and Blue of both default and working sets, and the
    // opposite LEDs and YG become zero. Width comes from Window Width Default, and the scan starts
    // at 600 dpi, duplex, with one 12-bit sample.
    s.InitScanSettings(profile);

    EXPECT_EQ(std::vector<int>(s.gains[0], s.gains[0] + 4),
              (std::vector<int>{0x20, 0x20, 0x20, 0}));
    EXPECT_EQ(s.offsets[0][tagSETTING::kFrontAndFBRed], 7);
    EXPECT_EQ(s.offsets[0][tagSETTING::kBackAndFBBlueGrayEven], 7);
    EXPECT_EQ(s.offsets[0][tagSETTING::kFBGreenGrayOdd], 0);
    const std::vector<std::uint16_t> leds{0x300, 0x300, 0x300, 0, 0, 0, 0};
    for (int side : {0, 1}) {
        EXPECT_EQ(Leds(s.defaultLeds[side]), leds);
        EXPECT_EQ(Leds(s.workingLeds[side]), leds);
    }
    EXPECT_EQ(s.xResolution, 600);
    EXPECT_EQ(s.yResolution, 600);
    EXPECT_EQ(s.width, 5103);
    EXPECT_EQ(s.length, 1000);
    EXPECT_EQ(s.duplex, 1);
    EXPECT_EQ(s.imageComposition, 2);
    EXPECT_EQ(s.bitsPerSample, 12);
    EXPECT_EQ(s.samplesPerPixel, 1);
    EXPECT_EQ(s.bytesPerLine, 5104);
    EXPECT_EQ(s.furtherValues[0], 0);
    EXPECT_EQ(s.furtherValues[1], 0);
    EXPECT_EQ(s.filterA[0] + s.filterA[1] + s.filterB[0] + s.filterB[1], 0);
    EXPECT_EQ(s.filterC[0], 6);  // not part of the defaults
    EXPECT_EQ(s.dataOrder, 16);
}

TEST(CSettingColourMode, PresetsSetGainsLedsAndFilters) {
    struct Case {
        std::int32_t mode;
        int gainGroup;  // the group whose bytes become the working gains
        std::vector<std::uint16_t> leds;
        int filterA, filterB, filterC;
    };
    const std::vector<std::uint16_t> adjusted{100, 200, 300, 400, 500, 600, 77};
    const std::vector<std::uint16_t> off(7, 0);
    // Each gain group g holds 0x10 + g, so the working gains reveal which group was copied. Modes
    // below 0x4000 use group 1 and the adjusted LEDs, and modes 1, 2 and 4 keep only the red,
    // green or blue pair plus YG. The 0x4000 modes each pick their own group and switch every LED
    // off. Modes 6 and 0x4006 set filterB to 1, 23 and 0x4017 set filterC to 1, and 0x4001, 0x4002
    // and 0x4004 set filterA to 1, 2 and 3.
    const Case cases[] = {
        {0, 1, adjusted, 0, 0, 0},
        {1, 1, {100, 0, 0, 400, 0, 0, 77}, 0, 0, 0},
        {2, 1, {0, 200, 0, 0, 500, 0, 77}, 0, 0, 0},
        {4, 1, {0, 0, 300, 0, 0, 600, 77}, 0, 0, 0},
        {6, 1, adjusted, 0, 1, 0},
        {7, 1, adjusted, 0, 0, 0},
        {23, 1, adjusted, 0, 0, 1},
        {0x4001, 3, off, 1, 0, 0},
        {0x4002, 4, off, 2, 0, 0},
        {0x4004, 5, off, 3, 0, 0},
        {0x4006, 6, off, 0, 1, 0},
        {0x4007, 2, off, 0, 0, 0},
        {0x4017, 7, off, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        CSetting s = IdentifiedSetting();
        for (int g = 0; g < 8; ++g) {
            std::memset(s.gains[g], 0x10 + g, 9);
        }
        s.adjustedLeds[0] = {100, 200, 300, 400, 500, 600, 77};
        s.adjustedLeds[1] = {100, 200, 300, 400, 500, 600, 77};
        // The working LEDs start at 1 and the filters at 9, so SelectColourMode must write every
        // one of them.
        s.workingLeds[0] = s.workingLeds[1] = {1, 1, 1, 1, 1, 1, 1};
        s.filterA[0] = s.filterA[1] = s.filterB[0] = s.filterB[1] = 9;
        s.filterC[0] = s.filterC[1] = 9;

        s.SelectColourMode(c.mode);

        EXPECT_EQ(s.colourMode, c.mode);
        for (int b = 0; b < 9; ++b) {
            EXPECT_EQ(s.gains[0][b], 0x10 + c.gainGroup);
        }
        // Group 1 is only read, never changed.
        EXPECT_EQ(s.gains[1][0], 0x11);
        for (int side : {0, 1}) {
            EXPECT_EQ(Leds(s.workingLeds[side]), c.leds);
            EXPECT_EQ(s.filterA[side], c.filterA);
            EXPECT_EQ(s.filterB[side], c.filterB);
            EXPECT_EQ(s.filterC[side], c.filterC);
        }
    }
}

TEST(CSettingColourMode, AnUnknownModeRaisesAfterTheAdjustedValuesAreMadeWorking) {
    CSetting s = IdentifiedSetting();
    s.colourMode = 6;
    std::memset(s.gains[1], 0x42, 9);
    s.adjustedLeds[1] = {9, 8, 7, 6, 5, 4, 3};
    s.filterB[0] = 1;

    try {
        // Mode 3 is not a preset. By the time CCmdError is raised, the adjusted gains and LEDs
        // have already been copied into the working values, but the filters and colourMode keep
        // their old values.
        s.SelectColourMode(3);
        FAIL() << "mode 3 was accepted";
    } catch (const CCmdError& error) {
        EXPECT_NE(error.Text().find("Software error"), std::string::npos) << error.Text();
    }
    EXPECT_EQ(s.gains[0][8], 0x42);
    EXPECT_EQ(Leds(s.workingLeds[1]), (std::vector<std::uint16_t>{9, 8, 7, 6, 5, 4, 3}));
    EXPECT_EQ(s.filterB[0], 1);  // step 2 never ran
    EXPECT_EQ(s.colourMode, 6);
}

TEST(CSettingColourMode, GrayValuesRoundTripThroughTheWorkingValues) {
    CSetting s = IdentifiedSetting();
    std::memset(s.gains[0], 0x21, 9);
    std::memset(s.offsets[0], 0x22, 9);
    s.workingLeds[0] = {1, 2, 3, 4, 5, 6, 7};
    s.workingLeds[1] = {8, 9, 10, 11, 12, 13, 14};
    // StoreCurrentAsGray copies the working gains, offsets and both LED sets into group 2 and the
    // kGray LED slot. MakeGrayCurrent copies them back, so a record holding only those values
    // reproduces the working values.
    s.StoreCurrentAsGray();
    EXPECT_EQ(s.gains[2][8], 0x21);
    EXPECT_EQ(s.offsets[2][0], 0x22);
    EXPECT_EQ(Leds(s.colourModeLeds[tagSETTING::kGray][1]), Leds(s.workingLeds[1]));

    CSetting other = IdentifiedSetting();
    std::memcpy(other.gains[2], s.gains[2], 9);
    std::memcpy(other.offsets[2], s.offsets[2], 9);
    std::memcpy(other.colourModeLeds, s.colourModeLeds, sizeof s.colourModeLeds);
    other.MakeGrayCurrent();
    EXPECT_EQ(std::memcmp(other.gains[0], s.gains[0], 9), 0);
    EXPECT_EQ(std::memcmp(other.offsets[0], s.offsets[0], 9), 0);
    EXPECT_EQ(Leds(other.workingLeds[0]), Leds(s.workingLeds[0]));
    EXPECT_EQ(Leds(other.workingLeds[1]), Leds(s.workingLeds[1]));
}

}  // namespace
