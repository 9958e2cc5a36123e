/*
 * Tests the command blocks that prepare a scan and the data pages they carry, most of them built
 * from a CSetting. Each page's size equals its block's transfer length. The set-window page
 * converts pixel geometry into 1200ths of an inch per axis. The scan-mode pages put sides, flags,
 * filters and imprinter text at fixed offsets, and the adjust and colour-mode pages carry LED,
 * gain and offset values. StoreInto reads a page back into a CSetting, and building a page again
 * from the result must give the same bytes. Expected pages are all zero except for listed bytes,
 * so any stray write fails.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commands/CCDB_AdjustData.h"
#include "commands/CCDB_DefineAddScanModeData.h"
#include "commands/CCDB_DefineFilterScanModeData.h"
#include "commands/CCDB_DefineImprinterScanModeData.h"
#include "commands/CCDB_DefineScanMode.h"
#include "commands/CCDB_DefineScanModeData.h"
#include "commands/CCDB_LightAdjMode.h"
#include "commands/CCDB_MeasurementUnitData.h"
#include "commands/CCDB_ModeSelect.h"
#include "commands/CCDB_ReadScanMode.h"
#include "commands/CCDB_Scan.h"
#include "commands/CCDB_SetWindow.h"
#include "commands/CCDB_SetWindowData.h"
#include "commands/CSetting.h"
#include "commands/Commands.h"
#include "device/CCmdError.h"

namespace {

std::vector<Byte> BytesOf(const CMsgBuffer& buffer) {
    // Copies the buffer's bytes so that whole pages can be compared with ==.
    return {buffer.Bytes().begin(), buffer.Bytes().end()};
}

// A page of the given size, zero except for the listed bytes.
std::vector<Byte> PageWith(std::size_t size, const std::map<std::size_t, Byte>& bytes) {
    std::vector<Byte> page(size, 0);
    for (const auto& [offset, value] : bytes) {
        // at() makes a listed offset past the page size throw instead of writing out of range.
        page.at(offset) = value;
    }
    return page;
}

TEST(WindowCommandBlocks, CarryTheirFixedBytes) {
    struct Case {
        std::string name;
        CCommandBlock block;
        std::vector<Byte> bytes;
        DataDirection direction;
        std::size_t length;
    };
    // Ten-byte blocks carry the transfer length in bytes 6 to 8 and six-byte blocks in byte 4;
    // e.g. set window has 34h = 52 in byte 8 and define scan mode 90 has 5Ah in byte 4. A scan's
    // length is 1 or 2, matching the one or two window identifiers it sends.
    const Case cases[] = {
        {"mode select", CCDB_ModeSelect(), {0x15, 0x10, 0, 0, 0x0C, 0}, DataDirection::Out, 12},
        {"set window",
         CCDB_SetWindow(),
         {0x24, 0, 0, 0, 0, 0, 0, 0, 0x34, 0},
         DataDirection::Out,
         52},
        {"define scan mode 20",
         CCDB_DefineScanMode(0x14),
         {0xD6, 0x10, 0, 0, 0x14, 0},
         DataDirection::Out,
         20},
        {"define scan mode 90",
         CCDB_DefineScanMode(0x5A),
         {0xD6, 0x10, 0, 0, 0x5A, 0},
         DataDirection::Out,
         90},
        {"read scan mode",
         CCDB_ReadScanMode(),
         {0xD5, 0x10, 0x32, 0, 0x14, 0},
         DataDirection::In,
         20},
        {"scan simplex", CCDB_Scan(1), {0x1B, 0, 0, 0, 1, 0}, DataDirection::Out, 1},
        {"scan duplex", CCDB_Scan(2), {0x1B, 0, 0, 0, 2, 0}, DataDirection::Out, 2},
        {"send adjust",
         CCDB_AdjustData::SendBlock(),
         {0xE1, 0, 0, 0, 0, 3, 0, 0, 0x28, 0},
         DataDirection::Out,
         40},
        {"read adjust",
         CCDB_AdjustData::ReadBlock(),
         {0xE0, 0, 0, 0, 0, 3, 0, 0, 0x28, 0},
         DataDirection::In,
         40},
        {"send colour",
         commands::SendLightAdjMode(),
         {0xFF, 0, 0x1F, 0, 0, 0, 0, 0, 0xB0, 0},
         DataDirection::Out,
         176},
        {"read colour",
         commands::ReadLightAdjMode(),
         {0xFF, 0, 0x1E, 0, 0, 0, 0, 0, 0xB0, 0},
         DataDirection::In,
         176},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BytesOf(c.block), c.bytes) << c.name;
        EXPECT_EQ(c.block.Direction(), c.direction) << c.name;
        EXPECT_EQ(c.block.DataLength(), c.length) << c.name;
    }
    // Each page's size is the transfer length of the block that carries it.
    EXPECT_EQ(CCDB_AdjustData().Size(), CCDB_AdjustData::SendBlock().DataLength());
    EXPECT_EQ(CCDB_LightAdjMode().Size(), commands::SendLightAdjMode().DataLength());
    EXPECT_EQ(CCDB_SetWindowData().Size(), CCDB_SetWindow().DataLength());
    EXPECT_EQ(CCDB_MeasurementUnitData().Size(), CCDB_ModeSelect().DataLength());
}

TEST(MeasurementUnitPage, SelectsTheInchInTwelveHundredParts) {
    // Bytes 8 and 9 hold 04B0h = 1200, the number of units per inch in which the set-window
    // geometry is given.
    EXPECT_EQ(BytesOf(CCDB_MeasurementUnitData()),
              (std::vector<Byte>{0, 0, 0, 0, 0x03, 0x06, 0, 0, 0x04, 0xB0, 0, 0}));
}

CSetting WindowSetting() {
    // Clear comes first so that fields not set here start from known values; this gives a 300 dpi,
    // 2550 x 3507 pixel window at 12, 30.
    CSetting s;
    s.Clear();
    s.xResolution = 300;
    s.yResolution = 300;
    s.left = 12;
    s.top = 30;
    s.width = 2550;
    s.length = 3507;
    s.bitsPerSample = 8;
    s.samplesPerPixel = 1;
    s.dataOrder = 16;
    return s;
}

TEST(SetWindowPage, CarriesTheWindowInTwelveHundredthsOfAnInch) {
    // Left, top, width and length are 32-bit big-endian values at 14, 18, 22 and 26. At 300 dpi
    // each pixel is 1200 / 300 = 4 units, so 2550 becomes 10200 = 27D8h in bytes 24 and 25.
    const CCDB_SetWindowData page(WindowSetting(), CCDB_SetWindowData::kBackWindow);
    EXPECT_EQ(BytesOf(page), PageWith(52, {
                                              {7, 44},     // descriptor length
                                              {8, 1},      // window identifier
                                              {10, 0x01},  // X resolution 300
                                              {11, 0x2C},
                                              {12, 0x01},  // Y resolution 300
                                              {13, 0x2C},
                                              {17, 48},    // left 12 px -> 48
                                              {21, 120},   // top 30 px -> 120
                                              {24, 0x27},  // width 2550 px -> 10200
                                              {25, 0xD8},
                                              {28, 0x36},  // length 3507 px -> 14028
                                              {29, 0xCC},
                                              {33, 2},     // gray
                                              {34, 8},     // bits per pixel
                                              {37, 0x10},  // line order
                                          }));
    // Get32 reads the four bytes at 22 as one big-endian value; the tests below use the same read.
    EXPECT_EQ(page.Get32(22), 10200u);
}

TEST(SetWindowPage, ConvertsAndTruncatesPerAxis) {
    struct Case {
        std::uint16_t x, y;
        std::int32_t left, top, width, length;
        std::uint32_t leftUnits, topUnits, widthUnits, lengthUnits;
    };
    // Each axis uses its own resolution and truncates. At 700 dpi, left 1 gives 1200 / 700 = 1.71,
    // so 1, and width 100 gives 120000 / 700 = 171.4, so 171. At 300 x 600, left 1 gives 4 but top
    // 1 gives 2.
    const Case cases[] = {
        {600, 600, 1, 1, 5100, 7000, 2, 2, 10200, 14000},
        {700, 700, 1, 3, 100, 7, 1, 5, 171, 12},
        {300, 600, 1, 1, 1, 1, 4, 2, 4, 2},
        {300, 300, -2, 0, 0, 0, 0xFFFFFFF8u, 0, 0, 0},  // a negative position keeps its sign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y));
        CSetting s = WindowSetting();
        s.xResolution = c.x;
        s.yResolution = c.y;
        s.left = c.left;
        s.top = c.top;
        s.width = c.width;
        s.length = c.length;
        const CCDB_SetWindowData page(s, 0);
        EXPECT_EQ(page.Get32(14), c.leftUnits);
        EXPECT_EQ(page.Get32(18), c.topUnits);
        EXPECT_EQ(page.Get32(22), c.widthUnits);
        EXPECT_EQ(page.Get32(26), c.lengthUnits);
    }
}

TEST(SetWindowPage, FormatBytesFollowTheRecord) {
    struct Case {
        std::uint16_t samples, bits;
        std::uint8_t dataOrder;
        std::int32_t fullLength;
        Byte composition, bitsByte, orderByte, vendorByte;
    };
    // One sample per pixel gives composition 2 and three samples give 5, while bits and dataOrder
    // pass straight into bytes 34 and 37. In these cases byte 50 is 08h for three samples, whether
    // fullLength is 1 or -1, and 0 for one sample at fullLength 0.
    const Case cases[] = {
        {1, 12, 16, 0, 2, 12, 0x10, 0},
        {3, 8, 32, 1, 5, 8, 0x20, 0x08},
        {3, 16, 16, -1, 5, 16, 0x10, 0x08},
    };
    for (const Case& c : cases) {
        CSetting s = WindowSetting();
        s.samplesPerPixel = c.samples;
        s.bitsPerSample = c.bits;
        s.dataOrder = c.dataOrder;
        s.fullLength = c.fullLength;
        const CCDB_SetWindowData page(s, 0);
        EXPECT_EQ(page.GetByte(33), c.composition);
        EXPECT_EQ(page.GetByte(34), c.bitsByte);
        EXPECT_EQ(page.GetByte(37), c.orderByte);
        EXPECT_EQ(page.GetByte(50), c.vendorByte);
    }
}

TEST(SetWindowPage, AResolutionOfZeroIsACommandErrorNotADivision) {
    // Either resolution at 0 must raise CCmdError from the constructor before any per-axis
    // division by it.
    for (auto [x, y] : {std::pair{0, 300}, std::pair{300, 0}, std::pair{0, 0}}) {
        CSetting s = WindowSetting();
        s.xResolution = static_cast<std::uint16_t>(x);
        s.yResolution = static_cast<std::uint16_t>(y);
        EXPECT_THROW(CCDB_SetWindowData(s, 0), CCmdError) << x << " x " << y;
    }
}

TEST(ScanModePage, CarriesSidesFlagAndDataOrder) {
    struct Case {
        std::int32_t duplex, scanModeFlag;
        std::uint8_t dataOrder;
        Byte byte6, byte10;
    };
    // Byte 6 is 2 for any nonzero duplex, even 5, and 0 otherwise. Byte 10 gains 20h when
    // scanModeFlag is set and 10h when dataOrder is 32, so flag 1 with order 32 gives 30h.
    const Case cases[] = {
        {0, 0, 16, 0, 0x00}, {1, 0, 16, 2, 0x00}, {5, 1, 16, 2, 0x20},
        {0, 0, 32, 0, 0x10}, {1, 1, 32, 2, 0x30},
    };
    for (const Case& c : cases) {
        CSetting s = WindowSetting();
        s.duplex = c.duplex;
        s.scanModeFlag = c.scanModeFlag;
        s.dataOrder = c.dataOrder;
        EXPECT_EQ(BytesOf(CCDB_DefineScanModeData(s)),
                  PageWith(20, {{4, 0x32}, {5, 0x0E}, {6, c.byte6}, {7, 1}, {10, c.byte10}}))
            << c.duplex << " " << c.scanModeFlag << " " << int{c.dataOrder};
    }
}

TEST(ScanModePage, ResetCopiesByte6WithoutBit40hIntoByte10) {
    CCDB_DefineScanModeData page;
    // Reset clears the 40h bit of 62h to get 22h and writes that over byte 10; byte 6 keeps its
    // value and byte 4 reads 32h afterwards.
    page.SetByte(6, 0x62);
    page.SetByte(10, 0x35);
    page.Reset();
    EXPECT_EQ(page.GetByte(10), 0x22);
    EXPECT_EQ(page.GetByte(6), 0x62);
    EXPECT_EQ(page.GetByte(4), 0x32);
}

TEST(AdditionalScanModePage, CarriesTheFlagOnlyWhenAsked) {
    struct Case {
        std::int32_t flag;
        int keepTemplate;
        Byte byte6;
    };
    // Byte 6 becomes 1 only for a nonzero flag with keepTemplate 0; with keepTemplate 1 it stays 0
    // even for flag 7.
    for (const Case& c : {Case{0, 0, 0}, Case{7, 0, 1}, Case{7, 1, 0}, Case{0, 1, 0}}) {
        CSetting s = WindowSetting();
        s.additionalModeFlag = c.flag;
        EXPECT_EQ(BytesOf(CCDB_DefineAddScanModeData(s, c.keepTemplate)),
                  PageWith(20, {{4, 0x30}, {5, 0x0E}, {6, c.byte6}}))
            << c.flag << " " << c.keepTemplate;
    }
}

TEST(FilterScanModePage, CarriesFilterByteAndPairs) {
    CSetting s = WindowSetting();
    s.filterByte = 0x11;
    s.filterA[0] = 1;
    s.filterA[1] = 2;
    s.filterB[0] = 3;
    s.filterB[1] = 4;
    s.filterC[1] = 1;  // pair C on the back only: the back emphasis byte becomes 64
    // filterByte passes unchanged into byte 7 and pairs A and B fill bytes 11 to 14 in order; the
    // back entry of C alone turns bytes 17 and 18 into 3 and 64.
    EXPECT_EQ(BytesOf(CCDB_DefineFilterScanModeData(s)), PageWith(20, {{4, 0x36},
                                                                       {5, 0x0E},
                                                                       {7, 0x11},
                                                                       {11, 1},
                                                                       {12, 2},
                                                                       {13, 3},
                                                                       {14, 4},
                                                                       {17, 3},
                                                                       {18, 64}}));

    // A cleared setting leaves everything after the header zero, but the default-constructed page
    // below puts 3 in byte 7, so the two constructors differ.
    const CSetting cleared = WindowSetting();
    EXPECT_EQ(BytesOf(CCDB_DefineFilterScanModeData(cleared)),
              PageWith(20, {{4, 0x36}, {5, 0x0E}}));
    EXPECT_EQ(BytesOf(CCDB_DefineFilterScanModeData()),
              PageWith(20, {{4, 0x36}, {5, 0x0E}, {7, 3}}));
}

TEST(ImprinterScanModePage, CarriesTextValueAndFlags) {
    // Text starts at byte 6 and the 16-bit value sits big-endian at 72 and 73; the two true flags
    // give 20h at 74 and 3 at 86.
    const CCDB_DefineImprinterScanModeData page("AB-12", 0x1234, true, true);
    EXPECT_EQ(BytesOf(page), PageWith(90, {{4, 0x34},
                                           {5, 0x54},
                                           {6, 'A'},
                                           {7, 'B'},
                                           {8, '-'},
                                           {9, '1'},
                                           {10, '2'},
                                           {72, 0x12},
                                           {73, 0x34},
                                           {74, 0x20},
                                           {86, 3}}));

    const CCDB_DefineImprinterScanModeData plain("", 0, false, false);
    EXPECT_EQ(BytesOf(plain), PageWith(90, {{4, 0x34}, {5, 0x54}}));
}

TEST(ImprinterScanModePage, ALongTextIsCutBeforeTheValue) {
    // 80 characters starting at 6 would run past 72, so the text is cut after byte 71 and the
    // value at 72 survives; with both flags false, byte 74 stays 0.
    const std::string text(80, 'x');
    const CCDB_DefineImprinterScanModeData page(text, 0xABCD, false, false);
    EXPECT_EQ(page.Size(), 90u);
    EXPECT_EQ(page.GetByte(71), 'x');
    EXPECT_EQ(page.Get16(72), 0xABCD);
    EXPECT_EQ(page.GetByte(74), 0);
}

TEST(ScanWindowIdentifiers, FollowTheAcquisitionMode) {
    struct Case {
        std::int32_t mode;
        bool duplex;
        std::vector<Byte> identifiers;
    };
    // In these cases, duplex with a nonzero mode sends one identifier twice; only 0 and 256 give
    // the distinct 00h, 01h pair. Simplex sends a single byte, e.g. FFh for 255 and FDh for 509.
    const Case cases[] = {
        {0, true, {0x00, 0x01}},   {0, false, {0x00}},        {253, true, {0xFE, 0xFE}},
        {511, true, {0xFE, 0xFE}}, {255, false, {0xFF}},      {510, true, {0xFE, 0xFE}},
        {509, false, {0xFD}},      {256, true, {0x00, 0x01}}, {3, true, {0x03, 0x03}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BytesOf(CCDB_Scan::WindowIdentifiers(c.mode, c.duplex)), c.identifiers)
            << c.mode << (c.duplex ? " duplex" : " simplex");
    }
}

CSetting AdjustedSetting() {
    CSetting s = WindowSetting();
    // The adjust page takes only bytes 3 to 8 of each array: 3 to 5 go to the front side at 0 to 2
    // and 4 to 6, and 6 to 8 go to the back side at 20 to 22 and 24 to 26.
    for (int b = 0; b < 9; ++b) {
        s.gains[0][b] = static_cast<std::uint8_t>(0x10 + b);
        s.offsets[0][b] = static_cast<std::uint8_t>(0x20 + b);
    }
    // High and low bytes of values such as 0101h are equal only by choice of test value; the
    // seventh value (7 and 11) is one that the page does not carry.
    s.workingLeds[0] = {0x0101, 0x0202, 0x0303, 4, 5, 6, 7};
    s.workingLeds[1] = {0x0A0A, 0x0B0B, 0x0C0C, 8, 9, 10, 11};
    return s;
}

TEST(AdjustDataPage, CarriesTheWorkingAnalogValues) {
    // Red, Green and Blue are 16-bit big-endian at 8 to 13 for the front and 28 to 33 for the
    // back. The three opposite values follow as 16-bit words at 14 to 19 and 34 to 39.
    EXPECT_EQ(BytesOf(CCDB_AdjustData(AdjustedSetting())),
              PageWith(40, {{0, 0x13},
                            {1, 0x14},
                            {2, 0x15},
                            {4, 0x23},
                            {5, 0x24},
                            {6, 0x25},
                            {8, 1},
                            {9, 1},
                            {10, 2},
                            {11, 2},
                            {12, 3},
                            {13, 3},
                            {20, 0x16},
                            {21, 0x17},
                            {22, 0x18},
                            {24, 0x26},
                            {25, 0x27},
                            {26, 0x28},
                            {28, 0x0A},
                            {29, 0x0A},
                            {30, 0x0B},
                            {31, 0x0B},
                            {32, 0x0C},
                            {33, 0x0C},
                            // The opposite LEDs follow each side's direct ones.
                            {15, 4},
                            {17, 5},
                            {19, 6},
                            {35, 8},
                            {37, 9},
                            {39, 10}}));
}

TEST(AdjustDataPage, OppositeLedsOffLeaveTheirWordsZero) {
    CSetting s = AdjustedSetting();
    for (tagLEDSET& set : s.workingLeds) {
        // With every opposite value at zero, all twelve bytes of those words must stay zero.
        set.OppositeRed = set.OppositeGreen = set.OppositeBlue = 0;
    }
    const std::vector<Byte> page = BytesOf(CCDB_AdjustData(s));
    for (std::size_t at : {14u, 15u, 16u, 17u, 18u, 19u, 34u, 35u, 36u, 37u, 38u, 39u}) {
        EXPECT_EQ(page[at], 0) << "byte " << at;
    }
}

TEST(AdjustDataPage, ReadingStoresTheSameFieldsBack) {
    const CSetting source = AdjustedSetting();
    CCDB_AdjustData page(source);
    CSetting target = WindowSetting();
    target.gains[0][0] = 0x77;      // bytes 0..2 are not on the page
    target.workingLeds[0].YG = 99;  // nor is the 8-bit slot
    // StoreInto writes only the fields that the page carries, so the preset gains[0][0] and YG
    // must survive it.
    page.StoreInto(target);

    EXPECT_EQ(target.gains[0][0], 0x77);
    EXPECT_EQ(target.workingLeds[0].YG, 99);
    EXPECT_EQ(std::memcmp(target.gains[0] + 3, source.gains[0] + 3, 6), 0);
    EXPECT_EQ(std::memcmp(target.offsets[0] + 3, source.offsets[0] + 3, 6), 0);
    for (int side : {0, 1}) {
        EXPECT_EQ(target.workingLeds[side].Red, source.workingLeds[side].Red);
        EXPECT_EQ(target.workingLeds[side].Green, source.workingLeds[side].Green);
        EXPECT_EQ(target.workingLeds[side].Blue, source.workingLeds[side].Blue);
        EXPECT_EQ(target.workingLeds[side].OppositeRed, source.workingLeds[side].OppositeRed);
        EXPECT_EQ(target.workingLeds[side].OppositeGreen, source.workingLeds[side].OppositeGreen);
        EXPECT_EQ(target.workingLeds[side].OppositeBlue, source.workingLeds[side].OppositeBlue);
    }
    // Building a page from the target reproduces the original bytes, so reading the adjust page
    // and sending it back loses nothing.
    EXPECT_EQ(BytesOf(CCDB_AdjustData(target)), BytesOf(page));
}

// Every colour mode with its own recognisable values: LEDs 1000 + 100 x mode + 10 x side
// + slot, YG A0h + 2 x mode + side, gains 20h + 10h x mode + byte, offsets 80h + ...
CSetting ColourModeSetting() {
    CSetting s = WindowSetting();
    // Each mode and side gets values unlike any other, so a value taken from the wrong mode or
    // written at the wrong offset is caught.
    for (int m = 0; m < tagSETTING::kColourModeCount; ++m) {
        const auto mode = static_cast<tagSETTING::ColourMode>(m);
        for (int side : {0, 1}) {
            // E.g. mode 2, side 1 gives base 1210, LED values 1211 to 1216 and YG A0h + 4 + 1 =
            // A5h.
            const auto base = static_cast<std::uint16_t>(1000 + 100 * m + 10 * side);
            s.colourModeLeds[m][side] = {static_cast<std::uint16_t>(base + 1),
                                         static_cast<std::uint16_t>(base + 2),
                                         static_cast<std::uint16_t>(base + 3),
                                         static_cast<std::uint16_t>(base + 4),
                                         static_cast<std::uint16_t>(base + 5),
                                         static_cast<std::uint16_t>(base + 6),
                                         static_cast<std::uint16_t>(0xA0 + 2 * m + side)};
        }
        for (int b = 0; b < 9; ++b) {
            // ColourModeGains and ColourModeOffsets give writable arrays for one mode, indexed 0
            // to 8.
            s.ColourModeGains(mode)[b] = static_cast<std::uint8_t>(0x20 + 0x10 * m + b);
            s.ColourModeOffsets(mode)[b] = static_cast<std::uint8_t>(0x80 + 0x10 * m + b);
        }
    }
    return s;
}

void Put16(std::map<std::size_t, Byte>& bytes, std::size_t offset, int value) {
    // High byte first, the same order as the page's own 16-bit fields.
    bytes[offset] = static_cast<Byte>(value >> 8);
    bytes[offset + 1] = static_cast<Byte>(value);
}

std::vector<Byte> ExpectedColourModePage() {
    std::map<std::size_t, Byte> b;
    // Only the first three LED values of each entry appear, never base + 4 to 6. Mode 0 fills 0 to
    // 10, and bytes 20 to 30 mix modes, taking red from mode 2, green from mode 3 and blue from
    // mode 4 on each side. Mode 5 and mode 6 send only their front values, at 56 and 116.
    for (auto [offset, value] : {std::pair{0, 1001},
                                 {2, 1002},
                                 {4, 1003},
                                 {6, 1011},
                                 {8, 1012},
                                 {10, 1013},
                                 {20, 1201},
                                 {22, 1302},
                                 {24, 1403},
                                 {26, 1211},
                                 {28, 1312},
                                 {30, 1413},
                                 {56, 1501},
                                 {58, 1502},
                                 {60, 1503},
                                 {116, 1601},
                                 {118, 1602},
                                 {120, 1603}}) {
        Put16(b, offset, value);
    }
    // Most modes send only byte 0 of their gains and offsets; mode 0 also sends byte 1. YG appears
    // for mode 0 on both sides at 144 and 146 and for the front of mode 5 at 160.
    for (auto [offset, value] : {std::pair{12, 0x20},
                                 {14, 0x21},
                                 {16, 0x80},
                                 {18, 0x81},
                                 {32, 0x40},
                                 {36, 0x50},
                                 {40, 0x60},
                                 {44, 0xA0},
                                 {48, 0xB0},
                                 {52, 0xC0},
                                 {68, 0x70},
                                 {72, 0xD0},
                                 {128, 0x80},
                                 {132, 0xE0},
                                 {144, 0xA0},
                                 {146, 0xA1},
                                 {160, 0xAA}}) {
        b[offset] = static_cast<Byte>(value);
    }
    // 176 bytes, the colour-mode block's transfer length.
    return PageWith(176, b);
}

TEST(ColourModePage, CarriesTheColourModeValuesAndZeroElsewhere) {
    // Every byte not listed must be zero, so the page writes nothing that the setting does not
    // supply.
    EXPECT_EQ(BytesOf(CCDB_LightAdjMode(ColourModeSetting())), ExpectedColourModePage());
}

TEST(ColourModePage, ReadingStoresTheValuesBackAndMakesGrayCurrent) {
    CCDB_LightAdjMode page;
    // Assign replaces the page's content with the expected bytes, standing in for a page read from
    // the scanner.
    page.Assign(ExpectedColourModePage());
    // The constructor does not write these four bytes, but StoreInto reads them into the YG of the
    // three drop-out modes and of emboss. The page rebuilt from the target leaves them zero, so
    // the round trip still matches.
    page.SetByte(148, 0x11);
    page.SetByte(150, 0x12);
    page.SetByte(152, 0x13);
    page.SetByte(166, 0x14);

    CSetting target = WindowSetting();
    // Besides each mode's own values, StoreInto copies the gray values into the working LEDs,
    // gains and offsets.
    page.StoreInto(target);

    const CSetting source = ColourModeSetting();
    // Sending what was read gives the scanner the same page again.
    EXPECT_EQ(BytesOf(CCDB_LightAdjMode(target)), ExpectedColourModePage());
    // The red-emphasis front Red reads 1501, the value stored at 56.
    EXPECT_EQ(target.colourModeLeds[tagSETTING::kRedEmphasis][0].Red, 1501);
    EXPECT_EQ(target.colourModeLeds[tagSETTING::kRedDropOut][0].YG, 0x11);
    EXPECT_EQ(target.colourModeLeds[tagSETTING::kGreenDropOut][0].YG, 0x12);
    EXPECT_EQ(target.colourModeLeds[tagSETTING::kBlueDropOut][0].YG, 0x13);
    EXPECT_EQ(target.colourModeLeds[tagSETTING::kEmboss][0].YG, 0x14);
    // The Gray values are now the working ones.
    EXPECT_EQ(target.workingLeds[0].Red, 1001);
    EXPECT_EQ(target.workingLeds[1].Blue, 1013);
    EXPECT_EQ(target.workingLeds[0].YG, 0xA0);
    // The gray gains at 12 and 14 become gains[0][0] and gains[0][1], the offset at 18 becomes
    // offsets[0][1], and gains[0][2] is 0 after the store.
    EXPECT_EQ(target.gains[0][0], 0x20);
    EXPECT_EQ(target.gains[0][1], 0x21);
    EXPECT_EQ(target.offsets[0][1], 0x81);
    EXPECT_EQ(target.gains[0][2], 0);
}

}  // namespace
