/*
 * Runs the quick adjustment as a fixed sequence on the scanner's working registers: offset, light,
 * gain and offset again. The offset step reads a strip and sets the working offsets from the front
 * minimum, the light step comes from CLightAdjustment, and the gain step measures the current
 * level and sets the working gains. Each register step writes the same working slots 0, 3, 4 and 5
 * from byte-clamped integer formulas.
 */
#include "Scanner/adjust/CQuickAdjustment.h"

#include <algorithm>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CAdjustSnapshot.h"
#include "Scanner/adjust/CLightAdjustment.h"

// The level error is scaled by a factor that shrinks as gain grows, then added to the offset,
// truncating toward zero. Example: level 30, gain 100, offset 50, target 10 gives 20 × 251 × 156 =
// 783120; divided by 382400 that is 2, so 52. A level below target lowers the offset.
int CQuickAdjustment::OffsetRegister(int level, int gain, int offset, int target) {
    const long long value = offset + static_cast<long long>(level - target) * (351 - gain) * 156 /
                                         (1200LL * gain + 262400);
    return static_cast<int>(std::clamp<long long>(value, 0, 255));
}

// The result equals gain when level already equals target: 3000, 100, 3000 gives 512700000 /
// 5127000 = 100. Level 2000 with the same gain and target gives 677356000 / 4374000, truncated to
// 154, so a dark level raises the gain.
int CQuickAdjustment::GainRegister(int level, int gain, int target) {
    const long long a = static_cast<long long>(target) * (3 * gain + 656);
    const long long f = static_cast<long long>(level) * (351 - gain);
    const long long divisor = a + 3 * f;
    // A zero divisor, as with zero target and zero level, keeps the current gain, only clamped.
    if (divisor == 0) {
        return std::clamp(gain, 0, 255);
    }
    return static_cast<int>(std::clamp<long long>((351 * a - 656 * f) / divisor, 0, 255));
}

int CQuickAdjustment::OffsetStep() {
    Log("OffsetAdjustment\n");
    // The snapshot is taken before the acquisition mode changes for the read and is restored after
    // the new offsets are written.
    const CAdjustSnapshot snapshot(s_);
    s_.acquisitionMode = 255;
    CSumBuf line;
    ReadStrip(line);
    CSumBuf front;
    CSumBuf back;
    FrontAndBack(line, front, back);
    // Only the front minimum drives the offset; the back minimum is only logged.
    const int frontLevel = static_cast<int>(front.Minimum());
    Log("\tLevel Front : %d, Back : %d\n", frontLevel, static_cast<int>(back.Minimum()));
    auto& gains = s_.gains[tagSETTING::kWorkingGroup];
    auto& offsets = s_.offsets[tagSETTING::kWorkingGroup];
    Log("\tGetOffsetRegister_Feeder(%d, %d, %d, %d)\n", frontLevel, gains[0], offsets[0], 10);
    const int d = OffsetRegister(frontLevel, gains[0], offsets[0], 10);
    for (int i : {0, 3, 4, 5}) {
        offsets[i] = static_cast<std::uint8_t>(d);
    }
    Log("\tOffset Front : %d", d);
    snapshot.Restore(s_, true);
    return 1;
}

int CQuickAdjustment::GainStep() {
    Log("GainAdjustment\n");
    // GainTarget falls back to 3000 when the profile has no entry.
    const int target = ProfileInt("GainTarget", 3000);
    Log("\tGainTarget = %d\n", target);
    const CLightAdjustment::Levels levels =
        CLightAdjustment(s_).Measure(CLightAdjustment::kCurrent);
    Log("\tFront : %d, Back : %d\n", static_cast<int>(levels.front), static_cast<int>(levels.back));
    auto& gains = s_.gains[tagSETTING::kWorkingGroup];
    Log("\tGetGainRegister(%d, %d, %d)\n", static_cast<int>(levels.front), gains[0], target);
    const int g = GainRegister(static_cast<int>(levels.front), gains[0], target);
    for (int i : {0, 3, 4, 5}) {
        gains[i] = static_cast<std::uint8_t>(g);
    }
    Log("\tGain Front : %d", g);
    return 1;
}

void CQuickAdjustment::ResultLog(const char* name) {
    const char* shown = name != nullptr ? name : "???";
    const tagLEDSET& f = s_.workingLeds[0];
    const tagLEDSET& b = s_.workingLeds[1];
    Log("\t%s result------------------->\n", shown);
    Log("\t\tGain Front : %d, Back %d\n", s_.gains[0][0], s_.gains[0][1]);
    Log("\t\tOffset Front : %d, Back %d\n", s_.offsets[0][0], s_.offsets[0][1]);
    Log("\t\tLED Front : (%d, %d, %d), Back : (%d, %d, %d)\n", f.Red, f.Green, f.Blue, b.Red,
        b.Green, b.Blue);
    Log("\t%s result <-------------------\n", shown);
}

int CQuickAdjustment::Run(Variant variant) {
    Log("AdjustLampAnapro       (Mode : %s   %dDPI)\n", s_.samplesPerPixel == 3 ? "Color" : "Gray",
        static_cast<int>(s_.xResolution));
    // The steps run simplex; every return path and any thrown error put the caller's duplex flag
    // back.
    const std::int32_t duplex = s_.duplex;
    s_.duplex = 0;
    try {
        // Working gains, offsets and front LED values start from zero, so each step builds only on
        // the steps before it.
        std::fill_n(s_.gains[tagSETTING::kWorkingGroup], tagSETTING::kGroupBytes, 0);
        std::fill_n(s_.offsets[tagSETTING::kWorkingGroup], tagSETTING::kGroupBytes, 0);
        s_.workingLeds[0] = tagLEDSET{};
        CLightAdjustment light(s_);
        if (OffsetStep() == 0) {
            s_.duplex = duplex;
            return 0;
        }
        ResultLog("OffsetAdjustment");
        if (light.LightStep() == 0) {
            s_.duplex = duplex;
            return 0;
        }
        ResultLog("LightAdjustment");
        if (GainStep() == 0) {
            s_.duplex = duplex;
            return 0;
        }
        ResultLog("GainAdjustment");
        if (OffsetStep() == 0) {
            s_.duplex = duplex;
            return 0;
        }
        ResultLog("OffsetAdjustment");
        // Only the finishing variant halves the front LED values, so 1001 becomes 500, and sends
        // the adjustment data.
        if (variant == Variant::kFinishing) {
            tagLEDSET& f = s_.workingLeds[0];
            f.Red = static_cast<std::uint16_t>(f.Red >> 1);
            f.Green = static_cast<std::uint16_t>(f.Green >> 1);
            f.Blue = static_cast<std::uint16_t>(f.Blue >> 1);
            s_.SendAdjustmentData();
        }
    } catch (...) {
        s_.duplex = duplex;
        throw;
    }
    s_.duplex = duplex;
    return 1;
}
