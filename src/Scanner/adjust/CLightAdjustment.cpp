/*
 * Adjusts the LED drives of both sides. Run measures dark and saturated reference levels and
 * derives a target for each channel. ChannelLoop then brings each channel to its target with
 * NextLed, and Run copies the non-zero working drives into the adjusted set. LightStep is shorter:
 * Measure reads dark and lit strips at full drive for gray and colour saturation, and from those
 * and a read at a base drive each working drive is rescaled once in proportion. ApplyColourOptions
 * zeroes the LEDs that the two filter settings drop after such changes. All of them work on the
 * scanner settings held in s_.
 */
#include "Scanner/adjust/CLightAdjustment.h"

#include <algorithm>
#include <cstdlib>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CAnaproAdjustment.h"
#include "Scanner/adjust/CLEDAdjustment.h"

namespace {

// Any index other than 0..4 yields OppositeBlue.
std::uint16_t& Led(tagLEDSET& set, int channel) {
    switch (channel) {
        case 0:
            return set.Red;
        case 1:
            return set.Green;
        case 2:
            return set.Blue;
        case 3:
            return set.OppositeRed;
        case 4:
            return set.OppositeGreen;
        default:
            return set.OppositeBlue;
    }
}

// Sets red, green and blue of every entry of workingLeds to one value; the opposite LEDs keep
// theirs.
void SetRgb(tagSETTING& setting, std::uint16_t value) {
    for (tagLEDSET& set : setting.workingLeds) {
        set.Red = set.Green = set.Blue = value;
    }
}

}  // namespace

// filterA keeps a single colour (1 red, 2 green, 3 blue) and filterB drops one (1 red, 2 green, 3
// blue); other values change nothing. Both apply per side, so filterA 1 with filterB 1 leaves no
// colour lit.
void CLightAdjustment::ApplyColourOptions(tagSETTING& setting) {
    for (int side = 0; side < 2; ++side) {
        tagLEDSET& set = setting.workingLeds[side];
        switch (setting.filterA[side]) {
            case 1:
                set.Green = set.Blue = 0;
                break;
            case 2:
                set.Red = set.Blue = 0;
                break;
            case 3:
                set.Red = set.Green = 0;
                break;
            default:
                break;
        }
        switch (setting.filterB[side]) {
            case 1:
                set.Red = 0;
                break;
            case 2:
                set.Green = 0;
                break;
            case 3:
                set.Blue = 0;
                break;
            default:
                break;
        }
    }
}

// Answers the next drive for one side and updates that side's step, direction and open flag. A
// drive at kMaxLed, or at 1 or below, closes the side there. Otherwise error is the gap in percent
// of the smaller of response and target: target 100 with response 120 gives 20; with response 90
// it gives 1000 / 90 = 11. Within range the side closes unchanged.
int CLightAdjustment::NextLed(int led, int response, int target, int range, int& step, bool& open,
                              int& direction) {
    if (led >= kMaxLed) {
        open = false;
        return kMaxLed;
    }
    if (led <= 1) {
        open = false;
        return 1;
    }
    // A response at or below the dark level is as far from the target as it gets; it must
    // not read as a small error.
    const int divisor = std::max(response > target ? target : response, 1);
    const int error = std::abs(response - target) * 100 / divisor;
    if (error <= range) {
        open = false;
        return led;
    }
    // A step coarse against the target (64 drive steps at a drive of a few hundred, as for
    // gray red) would otherwise swing across it between the same two values until the read
    // limit, both more than the range plus 3 away, and leave the drive off target.
    const int turn = response > target ? -1 : 1;
    if (direction != 0 && turn != direction) {
        // A reversal halves the step, so 64 becomes 32, and the step never drops below 1.
        step = std::max(step / 2, 1);
    }
    direction = turn;
    const int minimumStep = std::max(step, 1);
    // Too bright lowers the drive by the step only while the drive is above the step, so it never
    // reaches 0. Too dark adds led × error / 100 when that exceeds the step, else the step: led
    // 400 with error 25 % and step 64 adds 100.
    if (response > target) {
        if (led > minimumStep) {
            led -= minimumStep;
        }
    } else {
        const int proportional = static_cast<int>(static_cast<long long>(led) * error / 100);
        led += proportional > step ? proportional : minimumStep;
    }
    led = std::min(led, kMaxLed);
    // Close to the range (error below range + 3) the step halves too; a step of 1 closes the side
    // after this move.
    if (error < range + 3) {
        step = std::max(step / 2, 1);
    }
    if (step == 1) {
        open = false;
    }
    return led;
}

// Drives both sides of one channel together and reads one reference line per pass, until both
// sides close or kChannelLoopReads passes are done. Only 1 or 3 samples per pixel take a start
// level from the profile; any other count starts at 0.
int CLightAdjustment::ChannelLoop(const CLight& light, int channel) {
    int start[2] = {0, 0};
    if (s_.samplesPerPixel == 1) {
        start[0] = ProfileInt("SensorGrayStartLevelFront", 200);
        start[1] = ProfileInt("SensorGrayStartLevelBack", 200);
    } else if (s_.samplesPerPixel == 3) {
        start[0] = ProfileInt("SensorColorStartLevelFront", 200);
        start[1] = ProfileInt("SensorColorStartLevelBack", 200);
    }
    const int range = ProfileInt("SensorTargetRange", 3);
    int firstStep = ProfileInt("LED ADJ STEP", 64);
    // A profile step below 1 falls back to 16, not to the default of 64.
    if (firstStep < 1) {
        firstStep = 16;
    }
    const int target[2] = {light.FrontTarget(channel), light.BackTarget(channel)};
    const int item[2] = {light.FrontItem(channel), light.BackItem(channel)};
    const CLightLevels& levels = s_.AdjustLevels();
    const int dark[2] = {static_cast<int>(levels.darkFront), static_cast<int>(levels.darkBack)};
    int led[2] = {start[0], start[1]};
    int step[2] = {firstStep, firstStep};
    int direction[2] = {0, 0};
    bool open[2] = {true, true};
    int reads = 0;
    while (reads < kChannelLoopReads && (open[0] || open[1])) {
        // A side closed in an earlier pass keeps the value it was last read with.
        for (int side = 0; side < 2; ++side) {
            if (open[side] || reads == 0) {
                Item(item[side], led[side]);
            }
        }
        CSumBuf line;
        ReadReference(line, reads > 0);
        CSumBuf halves[2];
        FrontAndBack(line, halves[0], halves[1]);
        for (int side = 0; side < 2; ++side) {
            if (!open[side]) {
                continue;
            }
            const int maximum = static_cast<int>(halves[side].Maximum());
            // The response is the maximum above the side's dark level measured in Run.
            const int response = maximum - dark[side];
            if (reads == 0) {
                // The first pass scales the start level by target over response: start 200, target
                // 1000 and response 500 give 400, capped at kMaxLed. A maximum at or below dark
                // divides by 1.
                const int divisor = maximum > dark[side] ? response : 1;
                led[side] = static_cast<int>(std::min<long long>(
                    kMaxLed, static_cast<long long>(start[side]) * target[side] / divisor));
            } else {
                led[side] = NextLed(led[side], response, target[side], range, step[side],
                                    open[side], direction[side]);
            }
        }
        ++reads;
    }
    // lastReads_ keeps only the count of the channel run last.
    lastReads_ = reads;
    Log("LED Channel %d : Front %d, Back %d (%d reads)\n", channel, led[0], led[1], reads);
    return reads;
}

int CLightAdjustment::Run() {
    // Data order 32 skips the whole adjustment and answers 0.
    if (s_.dataOrder == 32) {
        return 0;
    }
    PrepareEightLineRead(253, s_.dataOrder == 16);
    const std::int32_t composition = s_.imageComposition;
    const std::uint16_t samples = s_.samplesPerPixel;
    // Items 14, 16 and 15 are set to 0 and 18, 20 and 19 to 1; the next lines overwrite 18, 20 and
    // 19 from the profile.
    for (auto [item, value] : {std::pair{14, 0}, {18, 1}, {16, 0}, {20, 1}, {15, 0}, {19, 1}}) {
        Item(item, value);
    }
    AllLedsOff();
    Item(18, ProfileInt("FrontFBRedDefaultGain", 1));
    Item(20, ProfileInt("BackFBBlueGrayEvenDefaultGain", 1));
    Item(19, ProfileInt("FBGreenGrayOddDefaultGain", 1));

    // The offset adjustment runs with all LEDs off, and its working offsets then go to items 14
    // and 16 before the dark read.
    CAnaproAdjustment(s_).OffsetAdjustment();

    CLightLevels& levels = s_.AdjustLevels();
    Item(14, s_.offsets[tagSETTING::kWorkingGroup][tagSETTING::kFrontAndFBRed]);
    Item(16, s_.offsets[tagSETTING::kWorkingGroup][tagSETTING::kBackAndFBBlueGrayEven]);
    CSumBuf line;
    CSumBuf front;
    CSumBuf back;
    ReadReference(line, true);
    line.SplitHalves(front, back);
    // The dark levels are the minimum of each half of a read with the LEDs off; ChannelLoop
    // subtracts them from its maxima.
    levels.darkFront = front.Minimum();
    levels.darkBack = back.Minimum();

    Progress("LED Adjustment...");
    // With all twelve LED items (23..34) at full drive, each half's minimum is taken as its
    // saturation level; the items are then switched off again.
    for (int item = 23; item <= 34; ++item) {
        Item(item, kMaxLed);
    }
    s_.acquisitionMode = 253;
    ReadReference(line, true);
    line.SplitHalves(front, back);
    levels.saturationFront = front.Minimum();
    levels.saturationBack = back.Minimum();
    Log("Sensor Saturate Level Front = %d\n", static_cast<int>(levels.saturationFront));
    Log("Sensor Saturate Level Back = %d\n", static_cast<int>(levels.saturationBack));
    for (int item = 23; item <= 34; ++item) {
        Item(item, 0);
    }
    Log("Resolution = %d\r\n", static_cast<int>(s_.xResolution));
    Log("SaturateLevel : Front = %d, Back = %d\n", static_cast<int>(levels.saturationFront),
        static_cast<int>(levels.saturationBack));

    // Compositions other than colour have no targets of their own; they aim like gray.
    const bool colour = composition == 5;
    // The target is rate % of saturation, halved, and divided by 3 again outside colour. Rate 80
    // with saturation 3000 gives 3000 × 0.8 × 0.5 / 3 = 400; colour with rate 100 gives 1500.
    const auto target = [&](const char* rateEntry, int defaultRate, std::uint32_t saturation) {
        const double rate = ProfileInt(rateEntry, defaultRate);
        const double t = rate * saturation / 100.0 * 0.5 / (colour ? 1.0 : 3.0);
        return static_cast<int>(t);
    };
    const int frontTarget =
        colour ? target("SensorSaturateRateColorFront", 100, levels.saturationFront)
               : target("SensorSaturateRateGrayFront", 80, levels.saturationFront);
    const int backTarget = colour
                               ? target("SensorSaturateRateColorBack", 100, levels.saturationBack)
                               : target("SensorSaturateRateGrayBack", 80, levels.saturationBack);
    CLEDAdjustment leds;
    // The red channels (0 and 3) divide their target by o, which leaves it unchanged in colour and
    // makes it a third in gray (400 becomes 133). In gray the blue channels aim at 1.
    const int o = colour ? 1 : 3;
    for (int channel = 0; channel < CLEDAdjustment::kChannels; ++channel) {
        int front = frontTarget;
        int back = backTarget;
        if (channel % 3 == CLEDAdjustment::kRed) {
            front /= o;
            back /= o;
        } else if (channel % 3 == CLEDAdjustment::kBlue && !colour) {
            front = back = 1;
        }
        leds.SetFrontTarget(channel, front);
        leds.SetBackTarget(channel, back);
    }
    // Composition and samples per pixel go back to the values saved at the start before the
    // channel loops run.
    s_.imageComposition = composition;
    s_.samplesPerPixel = samples;

    int mostReads = 0;
    // Channels run from OppositeBlue down to Red, each from all LEDs off. After each one, every
    // non-zero working drive is copied to adjustedLeds, so a drive left at 0 keeps its earlier
    // adjusted value.
    for (int channel = CLEDAdjustment::kOppositeBlue; channel >= CLEDAdjustment::kRed; --channel) {
        AllLedsOff();
        mostReads = std::max(mostReads, ChannelLoop(leds, channel));
        for (int side = 0; side < 2; ++side) {
            for (int c = 0; c < CLEDAdjustment::kChannels; ++c) {
                const std::uint16_t value = Led(s_.workingLeds[side], c);
                if (value != 0) {
                    Led(s_.adjustedLeds[side], c) = value;
                }
            }
        }
    }
    // Answers the largest number of reads any one channel needed.
    return mostReads;
}

// Reads a dark strip in mode 255 and a lit one in mode 254, subtracts the dark from the lit, and
// takes the maximum of each side. The saturation kinds force 1 or 3 samples per pixel and full RGB
// drive; kCurrent keeps the present drives and sample count. The saved sample count is restored
// both on return and when an exception passes through.
CLightAdjustment::Levels CLightAdjustment::Measure(Kind kind) {
    const std::uint16_t samples = s_.samplesPerPixel;
    if (kind == kGraySaturation) {
        s_.samplesPerPixel = 1;
    } else if (kind == kColourSaturation) {
        s_.samplesPerPixel = 3;
    }
    Levels levels;
    try {
        s_.acquisitionMode = 255;
        CSumBuf dark;
        ReadStrip(dark);
        s_.acquisitionMode = 254;
        if (kind != kCurrent) {
            SetRgb(s_, kMaxLed);
        }
        ApplyColourOptions(s_);
        CSumBuf lit;
        ReadStrip(lit);
        lit.Subtract(dark);

        if (s_.samplesPerPixel == 3) {
            CSumBuf planes[3];
            lit.SplitThirds(planes[0], planes[1], planes[2]);
            for (int c = 0; c < 3; ++c) {
                CSumBuf first;
                CSumBuf second;
                planes[c].SplitHalves(first, second);
                levels.frontColour[c] = first.Maximum();
                levels.backColour[c] = second.Maximum();
            }
            // A side's level is its smallest colour maximum, skipping the colour that filterB
            // drops (1 red, 2 green, 3 blue): maxima 900, 700 and 800 with filterB 2 give 800.
            const auto sideLevel = [](const std::uint32_t maxima[3], int dropout) {
                std::uint32_t level = UINT32_MAX;
                for (int c = 0; c < 3; ++c) {
                    if (dropout != c + 1) {
                        level = std::min(level, maxima[c]);
                    }
                }
                return level;
            };
            levels.front = sideLevel(levels.frontColour, s_.filterB[0]);
            levels.back = sideLevel(levels.backColour, s_.filterB[1]);
        } else {
            CSumBuf first;
            CSumBuf second;
            lit.SplitHalves(first, second);
            levels.front = first.Maximum();
            levels.back = second.Maximum();
        }
    } catch (...) {
        s_.samplesPerPixel = samples;
        throw;
    }
    s_.samplesPerPixel = samples;
    return levels;
}

// Always answers 1; failures surface only as exceptions from the reads.
int CLightAdjustment::LightStep() {
    Log("LightAdjustment\n");
    Log("\tStep1\n");
    const Levels saturation = Measure(kGraySaturation);
    const Levels colourMax = Measure(kColourSaturation);
    Log("\tSaturateLevel : Front %d, Back %d\n", static_cast<int>(saturation.front),
        static_cast<int>(saturation.back));
    Log("\tColorMaxLevel : Front %d, Back %d\n", static_cast<int>(colourMax.front),
        static_cast<int>(colourMax.back));

    Log("\tStep2\n");
    const bool colour = s_.samplesPerPixel == 3;
    long long target[2];
    const std::uint32_t s[2] = {saturation.front, saturation.back};
    const std::uint32_t c[2] = {colourMax.front, colourMax.back};
    for (int side = 0; side < 2; ++side) {
        // The target is half the gray saturation and, in colour, no more than 90 % of the colour
        // maximum: saturation 2000 with a colour maximum of 1000 gives min(1000, 900) = 900.
        target[side] = static_cast<long long>(s[side]) * 50 / 100;
        if (colour) {
            target[side] = std::min(target[side], static_cast<long long>(c[side]) * 90 / 100);
        }
    }
    Log(colour ? "\tTarget(Color) Front : %d, Back : %d\n"
               : "\tTarget(Gray) Front : %d, Back : %d\n",
        static_cast<int>(target[0]), static_cast<int>(target[1]));

    Log("\tStep3\n");
    tagLEDSET& f = s_.workingLeds[0];
    tagLEDSET& b = s_.workingLeds[1];
    // Every RGB LED of both sides is set to the base drive, 800 in colour and 400 in gray, before
    // the current level is read.
    SetRgb(s_, colour ? 800 : 400);
    const auto ledRef = [&] {
        Log("\tLEDRef(R, G, B) Front : (%d, %d, %d), Back : (%d, %d, %d)\n", f.Red, f.Green, f.Blue,
            b.Red, b.Green, b.Blue);
    };
    // A drive is 13 bits: a channel that barely responds would ask for more than the LED
    // takes, and past 16 bits the value would wrap to a small drive.
    const auto scaled = [](long long t, std::uint16_t value, std::uint32_t level) {
        // Example: target 900, drive 800 and level 600 give 1200.
        return static_cast<std::uint16_t>(std::min<long long>(kMaxLed, t * value / level));
    };
    const Levels current = Measure(kCurrent);
    if (colour) {
        ledRef();
        Log("\tLevel(R, G, B) Front : (%d, %d, %d), Back : (%d, %d, %d)\n",
            static_cast<int>(current.frontColour[0]), static_cast<int>(current.frontColour[1]),
            static_cast<int>(current.frontColour[2]), static_cast<int>(current.backColour[0]),
            static_cast<int>(current.backColour[1]), static_cast<int>(current.backColour[2]));
        const std::uint32_t* levels[2] = {current.frontColour, current.backColour};
        for (int side = 0; side < 2; ++side) {
            tagLEDSET& set = s_.workingLeds[side];
            std::uint16_t* values[3] = {&set.Red, &set.Green, &set.Blue};
            for (int k = 0; k < 3; ++k) {
                // A colour that read 0 keeps its base drive instead of being divided by 0.
                if (levels[side][k] != 0) {
                    *values[k] = scaled(target[side], *values[k], levels[side][k]);
                }
            }
        }
        ApplyColourOptions(s_);
        Log("\tLED(R, G, B) Front : (%d, %d, %d), Back : (%d, %d, %d)\n", f.Red, f.Green, f.Blue,
            b.Red, b.Green, b.Blue);
    } else {
        ledRef();
        Log("\tLevel Front : %d, Back : %d\n", static_cast<int>(current.front),
            static_cast<int>(current.back));
        const std::uint32_t levels[2] = {current.front, current.back};
        for (int side = 0; side < 2; ++side) {
            tagLEDSET& set = s_.workingLeds[side];
            // In gray a single level per side scales all three colours alike, and a side that read
            // 0 keeps its base drives.
            if (levels[side] != 0) {
                set.Red = scaled(target[side], set.Red, levels[side]);
                set.Green = scaled(target[side], set.Green, levels[side]);
                set.Blue = scaled(target[side], set.Blue, levels[side]);
            }
        }
        ApplyColourOptions(s_);
        Log("\tLED Front : %d, Back : %d\n", f.Red, b.Red);
    }
    return 1;
}
