#pragma once

#include <cstddef>
#include <cstdint>

// Seven LED drive values of one sensor side. The last slot is 16 bits wide but only ever
// holds an 8-bit value.
struct tagLEDSET {
    std::uint16_t Red;
    std::uint16_t Green;
    std::uint16_t Blue;
    std::uint16_t OppositeRed;
    std::uint16_t OppositeGreen;
    std::uint16_t OppositeBlue;
    std::uint16_t YG;
};
static_assert(sizeof(tagLEDSET) == 14);

// The scan settings record. It is a plain record of fixed size: the scanner object clears
// it to zero with its size field set, scans and adjustments copy it whole, and the window,
// scan-mode and adjustment pages are filled from it. Padding is spelled out so that a
// cleared record is zero in every byte.
struct tagSETTING {
    static constexpr std::uint16_t kSize = 596;

    // Sides of the LED sets, filter pairs and colour-mode values.
    static constexpr int kFront = 0;
    static constexpr int kBack = 1;

    // The nine bytes of a gain or offset group; the first three are named, the other six
    // are kept and passed on.
    static constexpr int kGroupBytes = 9;
    static constexpr int kFrontAndFBRed = 0;
    static constexpr int kBackAndFBBlueGrayEven = 1;
    static constexpr int kFBGreenGrayOdd = 2;

    // Gain and offset groups: the working values sent with a scan, the values an
    // adjustment produced, and the blocks kept for the colour processing modes.
    static constexpr int kGroupCount = 8;
    static constexpr int kWorkingGroup = 0;
    static constexpr int kAdjustedGroup = 1;

    // Colour modes whose values the scanner keeps apart (the colour-mode page carries all
    // of them but kColour).
    enum ColourMode : int {
        kGray = 0,
        kColour,
        kRedDropOut,
        kGreenDropOut,
        kBlueDropOut,
        kRedEmphasis,
        kEmboss,
        kColourModeCount,
    };

    std::uint16_t size;
    std::uint8_t pad0[2];
    std::int32_t acquisitionMode;
    std::int32_t duplex;
    std::int32_t scanModeFlag;
    std::uint16_t xResolution;
    std::uint16_t yResolution;
    std::int32_t left;
    std::int32_t top;
    std::int32_t width;
    std::int32_t bytesPerLine;
    std::int32_t length;
    std::uint16_t bitsPerSample;
    std::uint16_t samplesPerPixel;
    std::int32_t imageComposition;
    std::int32_t furtherValues[2];  // not read by the tool; stored and passed on
    std::int8_t filterByte;
    std::uint8_t pad1[3];
    std::int32_t fullLength;
    std::int32_t additionalModeFlag;
    std::uint8_t dataOrder;  // 16: line order; 32: the other order the scanner reports
    std::uint8_t pad2;
    std::uint16_t baseResolutionX;
    std::uint16_t baseResolutionY;
    std::uint8_t pad3[2];
    std::uint32_t maxWidth;   // in base resolution units
    std::uint32_t maxLength;  // in base resolution units
    std::int8_t capability;
    std::uint8_t pad4;
    std::uint16_t item12Value;
    std::uint8_t gains[kGroupCount][kGroupBytes];
    std::uint8_t offsets[kGroupCount][kGroupBytes];
    std::int32_t colourMode;  // the colour processing mode last selected
    tagLEDSET adjustedLeds[2];
    tagLEDSET workingLeds[2];
    tagLEDSET defaultLeds[2];
    std::uint8_t filterA[2];
    std::uint8_t filterB[2];
    std::uint8_t filterC[2];
    std::uint8_t pad5[2];
    std::int32_t scanSourceFlag2;
    std::int32_t scanSourceFlag3;
    // Per colour mode LED values. Gains and offsets of the modes live in groups 2..7;
    // the colour mode, which has no group there, keeps its blocks here.
    tagLEDSET colourModeLeds[kColourModeCount][2];
    std::uint8_t colourGains[kGroupBytes];
    std::uint8_t colourOffsets[kGroupBytes];
    std::uint8_t reserved[46];

    // The gain and offset group that holds a colour mode's values.
    std::uint8_t* ColourModeGains(ColourMode mode);
    std::uint8_t* ColourModeOffsets(ColourMode mode);
    const std::uint8_t* ColourModeGains(ColourMode mode) const;
    const std::uint8_t* ColourModeOffsets(ColourMode mode) const;
};

static_assert(sizeof(tagSETTING) == tagSETTING::kSize);
static_assert(offsetof(tagSETTING, acquisitionMode) == 4);
static_assert(offsetof(tagSETTING, gains) == 88);
static_assert(offsetof(tagSETTING, offsets) == 160);
static_assert(offsetof(tagSETTING, adjustedLeds) == 236);
static_assert(offsetof(tagSETTING, scanSourceFlag3) == 332);
static_assert(offsetof(tagSETTING, colourModeLeds) == 336);
static_assert(offsetof(tagSETTING, reserved) == 550);
