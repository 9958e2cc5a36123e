/*
 * Computes the analog offset and gain registers from reference reads. Run zeroes the items and
 * LEDs, then runs offset, gain and offset again; the second offset pass uses the new gains, since
 * OffsetFor depends on the gain. Split decides from the data order, duplex and samples per pixel
 * which of the three registers a read measures, and takes each one's minimum or maximum. Each
 * adjustment stores its result in the working group, spreads it, and copies it to the adjusted
 * group. GainAdjustment starts from the adjusted LEDs and offsets.
 */
#include "Scanner/adjust/CAnaproAdjustment.h"

#include <algorithm>

#include "Scanner/CScannerCorvid.h"
#include "base/Translate.h"
#include "device/CCmdError.h"

namespace {

constexpr int kDataOrderLine = 16;
constexpr int kDataOrderPixel = 32;
constexpr const char* kFailed = Translatable("Adjustment failed.");

}  // namespace

int CAnaproAdjustment::OffsetFor(int level, int gain, int minimum) {
    // Example: level 300, gain 35, minimum 10 gives 300 * 290 * 2000 / 2743650 = 63. The result is
    // capped at 255, and a level below the minimum makes it negative, which OffsetAdjustment
    // rejects.
    const long long value = (335LL - gain) * (level - minimum) * 2000 / 2743650;
    return static_cast<int>(std::min<long long>(255, value));
}

int CAnaproAdjustment::NextGain(int gain, int level, int target) {
    // Example: gain 35, level 2000, target 3685 gives 300 * 2000 * 335 / 3685 = 54545, then 335 -
    // 54545 / 335 = 173, so a level under the target raises the gain. A level equal to the target
    // leaves the gain where it is, apart from integer truncation.
    const long long scaled = (335LL - gain) * level * 335 / target;
    return static_cast<int>(335 - scaled / 335);
}

CAnaproAdjustment::Registers CAnaproAdjustment::Split(const CSumBuf& line, bool maxima) const {
    Registers r{};
    const bool lineOrder = s_.dataOrder == kDataOrderLine;
    // Line order measures registers 0 and 1 (1 only in duplex). Pixel order measures 1 and 2, and
    // also 0 when there are three samples.
    r.measured[0] = lineOrder || (s_.dataOrder == kDataOrderPixel && s_.samplesPerPixel == 3);
    r.measured[1] = (lineOrder && s_.duplex != 0) || s_.dataOrder == kDataOrderPixel;
    r.measured[2] = !lineOrder;
    auto extreme = [maxima](const CSumBuf& b) { return maxima ? b.Maximum() : b.Minimum(); };
    CSumBuf parts[3];
    if (s_.dataOrder == kDataOrderPixel && s_.samplesPerPixel == 3) {
        line.DeinterleaveThree(parts[0], parts[1], parts[2]);
    } else if (s_.dataOrder == kDataOrderPixel) {
        // With one sample in pixel order, part 0 stays empty, so its level reads 0.
        line.DeinterleaveTwo(parts[1], parts[2]);
    } else {
        // In line order part 2 stays empty and gets level 0.
        line.SplitHalves(parts[0], parts[1]);
    }
    for (int i = 0; i < 3; ++i) {
        r.level[i] = parts[i].Empty() ? 0 : extreme(parts[i]);
    }
    return r;
}

void CAnaproAdjustment::OffsetAdjustment() {
    PrepareEightLineRead(255, s_.dataOrder == kDataOrderLine);
    const int base = ProfileInt("VBOffsetMin", 10);
    Progress("Offset Adjustment ...");
    Log("OffsetAdjsutment\n");
    // These three items get the profile base before the dark read, so the minima measured reflect
    // that base.
    Item(14, base);
    Item(16, base);
    Item(15, base);
    CSumBuf line;
    ReadReference(line, true);
    const Registers r = Split(line, false);
    CLightLevels& levels = s_.AdjustLevels();
    for (int i = 0; i < 3; ++i) {
        levels.dark[i] = r.level[i];
    }
    Log("Offset Front or FB Red: %d (Min = %d)\n", base, static_cast<int>(r.level[0]));
    Log("Offset Back or FB Blue Gray Even: %d (Min = %d)\n", base, static_cast<int>(r.level[1]));
    Log("Offset FB Green Gray Odd: %d (Min = %d)\n", base, static_cast<int>(r.level[2]));

    const int maximum = ProfileInt("Offset ADJ Max Data", 200);
    const int minimum = ProfileInt("Offset ADJ Min Data", 10);
    const auto tooDark = [&](int i) {
        return r.measured[i] && static_cast<int>(r.level[i]) < minimum;
    };
    // Only registers 0 and 2 fail here; a low register 1 reaches OffsetFor, goes negative and
    // fails below.
    if (tooDark(0) || tooDark(2)) {
        throw CCmdError(TranslateText(kFailed));
    }
    int result[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (!r.measured[i]) {
            continue;
        }
        const int level = static_cast<int>(r.level[i]);
        // A level inside the band keeps the base. Otherwise the formula uses that register's
        // current working gain, so a level of 300 with gain 35 and minimum 10 gives 63.
        result[i] = level >= minimum && level <= maximum
                        ? base
                        : OffsetFor(level, s_.gains[tagSETTING::kWorkingGroup][i], minimum);
        if (result[i] < 0) {
            throw CCmdError(TranslateText(kFailed));
        }
    }
    for (int i = 0; i < 3; ++i) {
        // An unmeasured register is written as 0.
        s_.offsets[tagSETTING::kWorkingGroup][i] = static_cast<std::uint8_t>(result[i]);
    }
    SpreadRegisters();
    // The adjusted copy is taken after spreading, so it carries all nine offset bytes.
    std::copy_n(s_.offsets[tagSETTING::kWorkingGroup], tagSETTING::kGroupBytes,
                s_.offsets[tagSETTING::kAdjustedGroup]);
}

void CAnaproAdjustment::GainAdjustment() {
    PrepareEightLineRead(253, s_.dataOrder == kDataOrderLine);
    s_.workingLeds[0] = s_.adjustedLeds[0];
    s_.workingLeds[1] = s_.adjustedLeds[1];
    // Starting from the adjusted offsets keeps this loop from using whatever the working group
    // last held.
    std::copy_n(s_.offsets[tagSETTING::kAdjustedGroup], tagSETTING::kGroupBytes,
                s_.offsets[tagSETTING::kWorkingGroup]);
    int start = 0;
    if (s_.samplesPerPixel == 3) {
        Progress("Gain Adjustment...");
        s_.SelectColourMode(0);
        start = ProfileInt("RedGainMin", 35);
    } else if (s_.samplesPerPixel == 1) {
        Progress("Gain Adjustment...");
        s_.SelectColourMode(7);
        start = ProfileInt("GrayGainMin", 35);
    } else {
        // Any other samples-per-pixel value leaves the gains untouched.
        return;
    }
    Log("GainAdjsutment\n");
    const int gainMax = s_.ProfileSettings().Int("Gain Max");
    const int target = s_.dataOrder == kDataOrderLine ? 3685 : 4000;
    int gain[3] = {start, start, start};
    bool done[3] = {false, false, false};
    bool given[3] = {true, true, true};
    // The register that the data order and samples do not give is marked done from the start and
    // never written.
    if (s_.dataOrder == kDataOrderLine) {
        given[2] = false;
    } else if (s_.samplesPerPixel == 1) {
        given[0] = false;
    }
    for (int i = 0; i < 3; ++i) {
        done[i] = !given[i];
    }
    for (int pass = 0;; ++pass) {
        if (pass == kGainPassLimit) {
            // A register whose gain keeps leaving the accepted range would loop forever.
            Log("Gain Adjustment did not settle in %d passes\n", kGainPassLimit);
            throw CCmdError(TranslateText(kFailed));
        }
        // A computed gain below 0 would wrap to a high register value.
        Item(18, std::max(gain[0], 0));
        Item(20, std::max(gain[1], 0));
        Item(19, std::max(gain[2], 0));
        CSumBuf line;
        // The scan-mode and window set-up are sent only on the first pass.
        ReadReference(line, pass == 0);
        const Registers r = Split(line, true);
        Log("\tPass %d: gains (%d, %d, %d), levels (%d, %d, %d)\n", pass, gain[0], gain[1], gain[2],
            static_cast<int>(r.level[0]), static_cast<int>(r.level[1]),
            static_cast<int>(r.level[2]));
        for (int i = 0; i < 3; ++i) {
            if (done[i]) {
                continue;
            }
            const int level = static_cast<int>(r.level[i]);
            // A clipped white says only that the gain is too high: it must not end the loop
            // as if the target were met, and the next gain is computed from the clip level,
            // which lowers it.
            const bool clipped = level >= 4095;
            // A register is accepted only after a real measured pass, without a clip, with the
            // gain used for that read inside start..gainMax. Its gain is still moved once more
            // below, so the stored value is the one computed from the accepting read.
            if (pass > 0 && !clipped && gain[i] >= start && gain[i] <= gainMax) {
                done[i] = true;
            }
            gain[i] = std::min(gainMax, NextGain(gain[i], std::min(level, 4095), target));
        }
        if (done[0] && done[1] && done[2]) {
            break;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (given[i]) {
            // The gain is clamped to 0..255 before it becomes a register byte.
            s_.gains[tagSETTING::kWorkingGroup][i] =
                static_cast<std::uint8_t>(std::clamp(gain[i], 0, 255));
        }
    }
    SpreadRegisters();
    Log("Gain Adjustment Front(%d), Back(%d)\n", s_.gains[tagSETTING::kWorkingGroup][0],
        s_.gains[tagSETTING::kWorkingGroup][1]);
    std::copy_n(s_.gains[tagSETTING::kWorkingGroup], tagSETTING::kGroupBytes,
                s_.gains[tagSETTING::kAdjustedGroup]);
}

void CAnaproAdjustment::Run() {
    // Every item the procedures adjust is zeroed, and all LEDs are switched off, before the first
    // dark read.
    Item(17, 0);
    Item(13, 0);
    for (int item : {14, 18, 16, 20, 15}) {
        Item(item, 0);
    }
    AllLedsOff();
    OffsetAdjustment();
    GainAdjustment();
    // The second offset pass reads with the gains just found.
    OffsetAdjustment();
    // The working gains are reset from the adjusted copy so that both groups end equal.
    std::copy_n(s_.gains[tagSETTING::kAdjustedGroup], tagSETTING::kGroupBytes,
                s_.gains[tagSETTING::kWorkingGroup]);
    const auto first = [this](tagSETTING::ColourMode mode) {
        return static_cast<int>(s_.ColourModeGains(mode)[0]);
    };
    Log("Gain Gray  Front (%d)\n", first(tagSETTING::kGray));
    Log("Gain Gray  Back  (%d)\n", static_cast<int>(s_.ColourModeGains(tagSETTING::kGray)[1]));
    Log("Gain Red   Front (%d)\n", first(tagSETTING::kRedDropOut));
    Log("Gain Green Front (%d)\n", first(tagSETTING::kGreenDropOut));
    Log("Gain Blue  Front (%d)\n", first(tagSETTING::kBlueDropOut));
    Log("Gain Red Emphasis Front (%d)\n", first(tagSETTING::kRedEmphasis));
    Log("Gain Emboss Front(%d)\n", first(tagSETTING::kEmboss));
}
