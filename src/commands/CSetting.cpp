/*
 * Derives window limits and bytes per line for the scan settings record and fills the record in
 * three ways: numbered items through ApplyItem, profile defaults through InitScanSettings, and
 * colour mode presets through SelectColourMode. These methods change the working group of gains
 * and offsets and the working LED sets. The adjusted group and adjusted LEDs are what presets
 * start from, and the Gray colour-mode slots can be swapped with the working values.
 */
#include "commands/CSetting.h"

#include <algorithm>
#include <cstring>

#include "device/CCmdError.h"

namespace {

// Extent is in base-resolution units. For example, resolution 300, extent 10200 and base 600 give
// 300 x 10200 / 600 = 5100. The product is taken in 64 bits and the quotient truncated.
std::int32_t Scale(std::uint32_t resolution, std::uint32_t extent, std::uint32_t base) {
    // Before the capabilities page is read the base is 0; there is no window then.
    if (base == 0) {
        return 0;
    }
    return static_cast<std::int32_t>(std::uint64_t{resolution} * extent / base);
}

// Both helpers keep only the low bits, so -1 becomes FFh or FFFFh; item values are not
// range-checked.
std::uint8_t LowByte(std::int32_t value) {
    return static_cast<std::uint8_t>(value);
}
std::uint16_t Low16(std::int32_t value) {
    return static_cast<std::uint16_t>(value);
}

// The six LED values of a set by their order in the record.
std::uint16_t& LedValue(tagLEDSET& set, int index) {
    // Index 0..2 is red, green and blue of one side and 3..5 the same colours opposite, so index %
    // 3 names the colour; the index is not checked.
    std::uint16_t* values[] = {&set.Red,         &set.Green,         &set.Blue,
                               &set.OppositeRed, &set.OppositeGreen, &set.OppositeBlue};
    return *values[index];
}

// Zeroes the LED values of both sides except one colour's pair.
void KeepOnlyColour(tagLEDSET (&sets)[2], int colour) {
    // Example: colour 1 keeps Green and OppositeGreen of both sets and zeroes the other four
    // values of each.
    for (tagLEDSET& set : sets) {
        for (int i = 0; i < 6; ++i) {
            if (i % 3 != colour) {
                LedValue(set, i) = 0;
            }
        }
    }
}

void ZeroLeds(tagLEDSET (&sets)[2]) {
    for (tagLEDSET& set : sets) {
        set = tagLEDSET{};
    }
}

struct ColourModePreset {
    std::int32_t mode;
    int gainGroup;   // group copied into the working gains, -1: unchanged
    int keepColour;  // -1: all LEDs unchanged, 0..2: keep one colour, 3: all zero
    std::uint8_t filterA, filterB, filterC;
};

constexpr int kLedsUnchanged = -1;
constexpr int kLedsOff = 3;

// Every row with bit 4000h turns all LEDs off and takes gains from a numbered group; the other
// rows keep the adjusted gains and only blank LED colours or set filters.
constexpr ColourModePreset kPresets[] = {
    {0, -1, kLedsUnchanged, 0, 0, 0},
    {1, -1, 0, 0, 0, 0},
    {2, -1, 1, 0, 0, 0},
    {4, -1, 2, 0, 0, 0},
    {6, -1, kLedsUnchanged, 0, 1, 0},
    {7, -1, kLedsUnchanged, 0, 0, 0},
    {23, -1, kLedsUnchanged, 0, 0, 1},
    {0x4001, 3, kLedsOff, 1, 0, 0},
    {0x4002, 4, kLedsOff, 2, 0, 0},
    {0x4004, 5, kLedsOff, 3, 0, 0},
    {0x4006, 6, kLedsOff, 0, 1, 0},
    {0x4007, 2, kLedsOff, 0, 0, 0},
    {0x4017, 7, kLedsOff, 0, 0, 1},
};

}  // namespace

CSetting::CSetting() : tagSETTING{} {}

// A null source leaves the zeroed record; otherwise only the tagSETTING part is copied.
CSetting::CSetting(const CSetting* source) : tagSETTING{} {
    if (source != nullptr) {
        Record() = source->Record();
    }
}

CSetting::CSetting(const tagSETTING& record) : tagSETTING{record} {}

void CSetting::Clear() {
    // The cast limits the memset to the record's bytes, not the rest of this polymorphic object;
    // the memset also clears size, hence the assignment after it.
    std::memset(static_cast<tagSETTING*>(this), 0, sizeof(tagSETTING));
    size = kSize;
}

std::int32_t CSetting::BaseMaxWidth() const {
    return Scale(xResolution, maxWidth, baseResolutionX);
}

std::int32_t CSetting::MaxLength() const {
    return Scale(yResolution, maxLength, baseResolutionY);
}

std::int32_t CSetting::BytesPerLineFor(std::int32_t w) const {
    const std::int32_t sides = duplex != 0 ? 2 : 1;
    // Bits are rounded up to a multiple of 16. Example: one side, 12 bits, 1001 pixels gives 12012
    // + 15 = 12027, which is masked to 12016 bits, so 1502 bytes times one sample per pixel.
    const std::int32_t bits = (sides * bitsPerSample * w + 15) & ~15;
    return samplesPerPixel * (bits / 8);
}

void CSetting::SetWidth(std::int32_t w) {
    width = w;
    bytesPerLine = BytesPerLineFor(w);
}

void CSetting::SetResolution(std::uint16_t x, std::uint16_t y) {
    xResolution = x;
    yResolution = y;
    // Width goes through SetWidth so that bytesPerLine follows it. The base maximum is used, not
    // the virtual MaxWidth, and left and top stay as they were.
    SetWidth(BaseMaxWidth());
    length = MaxLength();
}

void CSetting::DeriveDependentFields() {
    bytesPerLine = BytesPerLineFor(width);
}

int CSetting::ScanSourceMode() const {
    if (scanSourceFlag2 != 0) {
        return 2;
    }
    return scanSourceFlag3 != 0 ? 3 : 1;
}

// The width and length items leave bytesPerLine as it was, unlike SetWidth, and
// DeriveDependentFields recomputes it. The left and top items read the current width and length,
// so centring uses whatever was applied before them.
void CSetting::ApplyItem(int item, std::int32_t value) {
    tagLEDSET& front = workingLeds[kFront];
    tagLEDSET& back = workingLeds[kBack];
    switch (item) {
        case 1:
            duplex = value;
            break;
        case 2:
            xResolution = Low16(value);
            break;
        case 3:
            yResolution = Low16(value);
            break;
        // The widest window by the base rule: the model's narrower limit is for the
        // user's window, not for what a scan asks for explicitly.
        case 4:
            width = value < 0 ? BaseMaxWidth() : value;
            break;
        case 5:
            length = value < 0 ? MaxLength() : value;
            break;
        case 6:
            // Only exactly -1 centres: MaxWidth 5100 and width 5000 give left 50. Any other
            // negative value is stored as given.
            left = value == -1 ? (MaxWidth() - width) / 2 : value;
            break;
        case 7:
            top = value == -1 ? (MaxLength() - length) / 2 : value;
            break;
        case 8:
            bitsPerSample = Low16(value);
            break;
        case 9:
            samplesPerPixel = Low16(value);
            break;
        case 10:
            bytesPerLine = value;
            break;
        case 11:
            acquisitionMode = value;
            break;
        case 12:
            item12Value = Low16(value);
            break;
        case 13:
        case 17: {
            // Item 13 fills every offset group and item 17 every gain group with one byte, sparing
            // only the adjusted group.
            auto& groups = item == 13 ? offsets : gains;
            for (int g = 0; g < kGroupCount; ++g) {
                if (g != kAdjustedGroup) {
                    std::fill(std::begin(groups[g]), std::end(groups[g]), LowByte(value));
                }
            }
            break;
        }
        case 14:
            offsets[kWorkingGroup][kFrontAndFBRed] = LowByte(value);
            break;
        case 15:
            offsets[kWorkingGroup][kFBGreenGrayOdd] = LowByte(value);
            break;
        case 16:
            offsets[kWorkingGroup][kBackAndFBBlueGrayEven] = LowByte(value);
            break;
        case 18:
            gains[kWorkingGroup][kFrontAndFBRed] = LowByte(value);
            break;
        case 19:
            gains[kWorkingGroup][kFBGreenGrayOdd] = LowByte(value);
            break;
        case 20:
            gains[kWorkingGroup][kBackAndFBBlueGrayEven] = LowByte(value);
            break;
        case 21:
        case 22: {
            tagLEDSET& set = item == 21 ? front : back;
            set.Red = set.Green = set.Blue = Low16(value);
            break;
        }
        case 23:
        case 25:
        case 27:
        case 29:
        case 31:
        case 33:
            // Odd items 23..33 map to the front set's values 0..5 and even items 24..34 to the
            // back set's. Example: item 29 gives (29 - 23) / 2 = 3, the front OppositeRed.
            LedValue(front, (item - 23) / 2) = Low16(value);
            break;
        case 24:
        case 26:
        case 28:
        case 30:
        case 32:
        case 34:
            LedValue(back, (item - 24) / 2) = Low16(value);
            break;
        case 35:
            front.YG = LowByte(value);
            break;
        case 36:
            back.YG = LowByte(value);
            break;
        case 37:
            front.Green = front.Blue = Low16(value);
            break;
        case 38:
            back.Green = back.Blue = Low16(value);
            break;
        case 39:
            filterA[kFront] = filterA[kBack] = LowByte(value);
            break;
        case 40:
            filterA[kFront] = LowByte(value);
            break;
        case 41:
            filterA[kBack] = LowByte(value);
            break;
        case 42:
            filterB[kFront] = filterB[kBack] = LowByte(value);
            break;
        case 43:
            filterB[kFront] = LowByte(value);
            break;
        case 44:
            filterB[kBack] = LowByte(value);
            break;
        case 45:
            filterC[kFront] = filterC[kBack] = LowByte(value);
            break;
        case 46:
            filterC[kFront] = LowByte(value);
            break;
        case 47:
            filterC[kBack] = LowByte(value);
            break;
        case 53:
            // Value 1 clears both flags. Values 2 and 3 each set one flag and leave the other, so
            // 3 after 2 still reads as mode 2. Other values change nothing.
            if (value == 1) {
                scanSourceFlag2 = scanSourceFlag3 = 0;
            } else if (value == 2) {
                scanSourceFlag2 = 1;
            } else if (value == 3) {
                scanSourceFlag3 = 1;
            }
            break;
        default:
            break;  // 48..52 and unknown numbers carry nothing for the record
    }
}

void CSetting::InitScanSettings(const CScannerProfileSettings& profile) {
    // A profile lookup with an unknown entry name throws std::out_of_range, leaving the record
    // partly seeded if an earlier lookup already wrote.
    std::fill_n(gains[kWorkingGroup], 3, LowByte(profile.Int("Gain Default")));
    // The odd-green offset is left as the cleared record has it.
    offsets[kWorkingGroup][kFrontAndFBRed] = LowByte(profile.Int("Offset Default"));
    offsets[kWorkingGroup][kBackAndFBBlueGrayEven] = LowByte(profile.Int("Offset Default"));
    for (tagLEDSET& set : defaultLeds) {
        set.Red = set.Green = set.Blue = Low16(profile.Int("LED Default"));
    }
    workingLeds[kFront] = defaultLeds[kFront];
    workingLeds[kBack] = defaultLeds[kBack];

    xResolution = Low16(profile.Int("XResolution"));
    yResolution = Low16(profile.Int("YResolution"));
    width = profile.Int("Window Width Default");
    length = profile.Int("Window Length Default");
    duplex = profile.Int("Scanning Side");
    imageComposition = profile.Int("Compo Default Value");
    bitsPerSample = 12;
    samplesPerPixel = 1;
    // This is the width rounded up to even, not BytesPerLineFor: width 1001 gives 1002.
    bytesPerLine = (width + 1) & ~1;
    furtherValues[0] = furtherValues[1] = 0;
    std::fill(std::begin(filterA), std::end(filterA), 0);
    std::fill(std::begin(filterB), std::end(filterB), 0);
    dataOrder = 16;
}

void CSetting::SelectColourMode(std::int32_t mode) {
    // These copies happen before the lookup, so an unknown mode leaves the adjusted LEDs and gains
    // working while the filters and colourMode keep their old values.
    workingLeds[kFront] = adjustedLeds[kFront];
    workingLeds[kBack] = adjustedLeds[kBack];
    std::copy(std::begin(gains[kAdjustedGroup]), std::end(gains[kAdjustedGroup]),
              gains[kWorkingGroup]);

    const auto* preset = std::find_if(std::begin(kPresets), std::end(kPresets),
                                      [&](const ColourModePreset& p) { return p.mode == mode; });
    if (preset == std::end(kPresets)) {
        CCmdError error("Software error");
        error.SetContext("colour processing mode " + std::to_string(mode));
        throw error;
    }
    // A preset's gain group overrides the adjusted gains just copied. For example, mode 4002h
    // takes group 4 and zeroes every LED value.
    if (preset->gainGroup >= 0) {
        std::copy(std::begin(gains[preset->gainGroup]), std::end(gains[preset->gainGroup]),
                  gains[kWorkingGroup]);
    }
    if (preset->keepColour == kLedsOff) {
        ZeroLeds(workingLeds);
    } else if (preset->keepColour != kLedsUnchanged) {
        KeepOnlyColour(workingLeds, preset->keepColour);
    }
    filterA[kFront] = filterA[kBack] = preset->filterA;
    filterB[kFront] = filterB[kBack] = preset->filterB;
    filterC[kFront] = filterC[kBack] = preset->filterC;
    colourMode = mode;
}

void CSetting::StoreCurrentAsGray() {
    // Copies kGroupBytes of working gains and offsets and both working LED sets into the Gray
    // slots; MakeGrayCurrent does the exact reverse.
    std::copy_n(gains[kWorkingGroup], kGroupBytes, ColourModeGains(kGray));
    std::copy_n(offsets[kWorkingGroup], kGroupBytes, ColourModeOffsets(kGray));
    colourModeLeds[kGray][kFront] = workingLeds[kFront];
    colourModeLeds[kGray][kBack] = workingLeds[kBack];
}

void CSetting::MakeGrayCurrent() {
    std::copy_n(ColourModeGains(kGray), kGroupBytes, gains[kWorkingGroup]);
    std::copy_n(ColourModeOffsets(kGray), kGroupBytes, offsets[kWorkingGroup]);
    workingLeds[kFront] = colourModeLeds[kGray][kFront];
    workingLeds[kBack] = colourModeLeds[kGray][kBack];
}
