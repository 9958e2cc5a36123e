/*
 * Runs the sensor checks on the shared scanner record. BitAdjustment sets up a 12-bit full-width
 * reference read, reads black with all LEDs off and white with the adjusted LEDs, gains and
 * offsets. It range-checks both per side and stores black levels and shading coefficients in the
 * scanner object for ShadingCorrection. ConnectCheck saves the record, lights each side's three
 * colours and compares that side's darkest column with a profile threshold, restoring the record
 * whether it passes or throws. Sequence runs the LED, anapro and bit adjustments in that order.
 */
#include "Scanner/adjust/CSensorAdjustment.h"

#include <algorithm>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CAnaproAdjustment.h"
#include "Scanner/adjust/CLightAdjustment.h"
#include "base/Translate.h"
#include "device/CCmdError.h"

// A start past the last column passes without reading anything, so an ignore count at least as
// large as a half never fails. The maximum is tested before the minimum, so a column that is too
// high is reported even when another is too low.
bool CSensorAdjustment::LevelRangeCheck(const CSumBuf& buffer, std::size_t start, long long length,
                                        std::uint32_t minimum, std::uint32_t maximum) const {
    Log("Check Range Min = %d, Max = %d, Start = %d, Length = %d\n", static_cast<int>(minimum),
        static_cast<int>(maximum), static_cast<int>(start), static_cast<int>(length));
    if (start >= buffer.Columns()) {
        return true;
    }
    const std::uint32_t highest = buffer.Maximum(start, length);
    if (highest > maximum) {
        Log("Check Range - Max Error = %d\n", static_cast<int>(highest));
        return false;
    }
    const std::uint32_t lowest = buffer.Minimum(start, length);
    if (lowest < minimum) {
        Log("Check Range - Min Error = %d\n", static_cast<int>(lowest));
        return false;
    }
    return true;
}

void CSensorAdjustment::BitAdjustment() {
    s_.DefineScanMode();
    // dataOrder 16 selects duplex; any other value turns duplex off.
    s_.duplex = s_.dataOrder == 16 ? 1 : 0;
    s_.yResolution = s_.xResolution;
    s_.bitsPerSample = 12;
    s_.SetWidth(s_.BaseMaxWidth());
    s_.length = 8;
    s_.scanModeFlag = 0;
    s_.additionalModeFlag = 0;
    for (int side = 0; side < 2; ++side) {
        // All three filters on both sides are cleared for the reference reads; at the end only A
        // and B are cleared again.
        s_.filterA[side] = s_.filterB[side] = s_.filterC[side] = 0;
    }
    const bool checkBlack = ProfileInt("BlackDataLevelCheck", 1) != 0;
    const auto blackMin = static_cast<std::uint32_t>(ProfileInt("BlackDataLevelCheckMin", 1));
    const auto blackMax = static_cast<std::uint32_t>(ProfileInt("BlackDataLevelCheckMax", 8190));
    const bool checkWhite = ProfileInt("WhiteDataLevelCheck", 1) != 0;
    const auto whiteMin = static_cast<std::uint32_t>(ProfileInt("WhiteDataLevelCheckMin", 100));
    const auto whiteMax = static_cast<std::uint32_t>(ProfileInt("WhiteDataLevelCheckMax", 8190));
    // Negative profile values become 0 before the conversion to size_t, which would otherwise turn
    // them into huge starts.
    const auto ignoreFront =
        static_cast<std::size_t>(std::max(ProfileInt("IgnorePixelsFront", 0), 0));
    const auto ignoreBack =
        static_cast<std::size_t>(std::max(ProfileInt("IgnorePixelsBack", 0), 0));

    s_.acquisitionMode = 255;
    AllLedsOff();
    // The working gain group starts from the adjusted group for the dark read; LEDs and offsets
    // are copied over only for the white read below.
    std::copy_n(s_.gains[tagSETTING::kAdjustedGroup], tagSETTING::kGroupBytes,
                s_.gains[tagSETTING::kWorkingGroup]);
    CSumBuf& black = s_.BlackLevels();
    // Coefficients of an earlier run do not belong to these black levels (another resolution
    // may even give them another length), so until this run computes its own there is no
    // shading data rather than a mismatched pair.
    s_.ShadingCoefficients() = CSumBuf();
    ReadReference(black, true);
    if (s_.VerboseLog()) {
        const auto path = TempFolder() / "Black.txt";
        Log("Dump Text %s\n", path.string().c_str());
        black.WriteText(path);
    }
    if (checkBlack) {
        CSumBuf front, back;
        black.SplitHalves(front, back);
        // The ignore counts are the first column checked in each half, so IgnorePixelsFront 5
        // skips columns 0 to 4 of the front half; length -1 runs to the end of the half.
        if (!LevelRangeCheck(front, ignoreFront, -1, blackMin, blackMax)) {
            throw CCmdError(TranslateText("Black Level Error - Front"));
        }
        if (!LevelRangeCheck(back, ignoreBack, -1, blackMin, blackMax)) {
            throw CCmdError(TranslateText("Black Level Error - Back"));
        }
    }

    s_.workingLeds[0] = s_.adjustedLeds[0];
    s_.workingLeds[1] = s_.adjustedLeds[1];
    std::copy_n(s_.gains[tagSETTING::kAdjustedGroup], tagSETTING::kGroupBytes,
                s_.gains[tagSETTING::kWorkingGroup]);
    std::copy_n(s_.offsets[tagSETTING::kAdjustedGroup], tagSETTING::kGroupBytes,
                s_.offsets[tagSETTING::kWorkingGroup]);
    s_.acquisitionMode = 254;
    CSumBuf white;
    ReadReference(white, true);
    if (s_.VerboseLog()) {
        const auto path = TempFolder() / "Shading.txt";
        Log("Dump Text %s\n", path.string().c_str());
        white.WriteText(path);
    }
    // The subtraction saturates at 0 per column, so a white column darker than black becomes 0 and
    // fails any white minimum above 0.
    white.Subtract(black);

    if (checkWhite) {
        std::vector<CSumBuf> planes;
        if (s_.samplesPerPixel == 3) {
            CSumBuf r, g, b;
            white.SplitThirds(r, g, b);
            // With three samples per pixel the line is split into thirds, and the thirds are
            // checked last-first. Every plane raises the same front or back message, whichever one
            // fails.
            planes = {b, g, r};
        } else {
            planes = {white};
        }
        for (const CSumBuf& plane : planes) {
            CSumBuf front, back;
            plane.SplitHalves(front, back);
            if (!LevelRangeCheck(front, ignoreFront, -1, whiteMin, whiteMax)) {
                throw CCmdError(TranslateText("White Level Error - Front"));
            }
            if (!LevelRangeCheck(back, ignoreBack, -1, whiteMin, whiteMax)) {
                throw CCmdError(TranslateText("White Level Error - Back"));
            }
        }
    }

    const auto target = static_cast<std::uint32_t>(ProfileInt("WhiteTargetVal", 4094));
    CSumBuf& coefficients = s_.ShadingCoefficients();
    coefficients = white;
    for (std::uint32_t& w : coefficients.Values()) {
        // Coefficients are fixed point with 256 as 1.0. With the default target 4094, a white
        // level of 2047 gives 512 and 4094 gives 256; a zero column gets 0 instead of a division.
        w = w == 0 ? 0 : target * 256u / w;
    }
    if (s_.VerboseLog()) {
        const auto path = TempFolder() / "whiteR.txt";
        Log("Dump Text %s\n", path.string().c_str());
        coefficients.WriteText(path);
    }
    for (int side = 0; side < 2; ++side) {
        s_.filterA[side] = s_.filterB[side] = 0;
    }
    ProgressOnly(adjust::Format(
        "Black %u..%u, white %u..%u over %zu columns", static_cast<unsigned>(black.Minimum()),
        static_cast<unsigned>(black.Maximum()), static_cast<unsigned>(white.Minimum()),
        static_cast<unsigned>(white.Maximum()), white.Values().size()));
}

void CSensorAdjustment::ShadingCorrection(std::uint32_t* values, const std::uint32_t* black,
                                          const std::uint32_t* coefficients, std::size_t count) {
    if (values == nullptr || black == nullptr || coefficients == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // Only the low 16 bits are corrected and the high 16 are kept. A sample of 2100 with black
        // 100 and coefficient 512 becomes (2000 * 512) >> 8 = 4000, and anything above 4095 is
        // clamped.
        const std::int32_t low = static_cast<std::int32_t>(values[i] & 0xFFFF);
        std::int32_t d = low - static_cast<std::int32_t>(black[i]);
        if (d < 0) {
            d = 0;
        }
        std::int64_t r =
            (static_cast<std::int64_t>(static_cast<std::int32_t>(coefficients[i])) * d) >> 8;
        r = std::clamp<std::int64_t>(r, 0, 4095);
        values[i] = (values[i] & 0xFFFF0000u) | static_cast<std::uint32_t>(r);
    }
}

void CSensorAdjustment::ConnectCheck() {
    // The record is copied before any field changes and written back on both the normal and the
    // exception path, so the check leaves the settings as it found them.
    const tagSETTING saved = s_.Record();
    try {
        s_.dataOrder = 16;
        s_.acquisitionMode = 253;
        s_.duplex = 1;
        s_.samplesPerPixel = 3;
        s_.bitsPerSample = 12;
        s_.xResolution = s_.yResolution = 300;
        s_.SetWidth(s_.BaseMaxWidth());
        s_.length = 8;
        s_.scanModeFlag = 0;
        s_.additionalModeFlag = 0;
        // The back side (1) is tested before the front (0), so a failing back stops the check
        // before the front is lit.
        for (int side : {1, 0}) {
            // Each item pair is sent before the LEDs are turned off and the side's three colour
            // items are set to the profile LED value.
            for (auto [item, value] : {std::pair{13, 0},
                                       {17, 100},
                                       {14, 0},
                                       {18, 100},
                                       {16, 0},
                                       {20, 100},
                                       {15, 0},
                                       {19, 100}}) {
                Item(item, value);
            }
            AllLedsOff();
            const int led = ProfileInt("ConnectCheckLEDValue", 8191);
            const auto threshold =
                static_cast<std::uint32_t>(ProfileInt("ConnectCheckLevelMinFeeder", 1200));
            // Red, Green and Blue of the side: items 23, 25, 27 front, 24, 26, 28 back.
            for (int colour = 0; colour < 3; ++colour) {
                Item(23 + side + 2 * colour, led);
            }
            CSumBuf line;
            ReadReference(line, true);
            CSumBuf planes[3];
            line.SplitThirds(planes[0], planes[1], planes[2]);
            // Starting at the largest value lets the first plane's minimum replace it. The result
            // is the darkest column of the side's half across all three planes.
            std::uint32_t level = UINT32_MAX;
            for (const CSumBuf& plane : planes) {
                CSumBuf front, back;
                plane.SplitHalves(front, back);
                level = std::min(level, (side == 1 ? back : front).Minimum());
            }
            ProgressOnly(adjust::Format("%s sensor level %d (at least %d)",
                                        side == 1 ? "Back" : "Front", static_cast<int>(level),
                                        static_cast<int>(threshold)));
            // The notice shows the raw level before the translated error is thrown; with the
            // default threshold, 1199 fails and 1200 passes.
            if (level < threshold) {
                Notice(side == 1 ? adjust::Format("BACK MIN : %d", static_cast<int>(level))
                                 : adjust::Format("FRON MIN : %d ", static_cast<int>(level)));
                throw CCmdError(TranslateText(side == 1 ? kBackConnectError : kFrontConnectError));
            }
        }
    } catch (...) {
        s_.Record() = saved;
        throw;
    }
    s_.Record() = saved;
}

void CSensorAdjustment::Sequence() {
    Progress("Sensor Adjustment Start...");
    // Runs before the LED adjustment; BitAdjustment calls it again before setting up its own
    // reference read.
    s_.DefineScanMode();
    Progress("LED Adjustment...");
    CLightAdjustment(s_).Run();
    Progress("Anapro Adjustment...");
    CAnaproAdjustment(s_).Run();
    Progress("Bit Adjustment...");
    BitAdjustment();
}
