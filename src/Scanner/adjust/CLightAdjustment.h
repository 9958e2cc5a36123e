#pragma once

#include "Scanner/adjust/CAdjustProcedure.h"
#include "commands/tagSETTING.h"

class CLight;

// The LED drive values: the full adjustment, which brings every LED channel of both sides
// to its target by a closed loop of reference reads and keeps the results in the adjusted
// copies; and the light step of the quick adjustment, which sets the Red, Green and Blue
// values of each side in proportion from one read.
class CLightAdjustment : public CAdjustProcedure {
public:
    using CAdjustProcedure::CAdjustProcedure;

    static constexpr int kMaxLed = 8191;
    static constexpr int kChannelLoopReads = 32;

    struct Levels {
        std::uint32_t front = 0;
        std::uint32_t back = 0;
        // Colour: the maxima of red, green and blue per side.
        std::uint32_t frontColour[3] = {0, 0, 0};
        std::uint32_t backColour[3] = {0, 0, 0};
    };
    enum Kind { kCurrent = 0, kGraySaturation = 1, kColourSaturation = 2 };

    // The full LED adjustment; nothing happens in pixel data order. Answers the most reads
    // any channel loop took.
    int Run();
    // One channel of both sides; answers the number of reads it took.
    int ChannelLoop(const CLight& light, int channel);
    // Dark read, lit read, dark subtracted; the levels of the kind.
    Levels Measure(Kind kind);
    // The quick adjustment's light step; 1 when done.
    int LightStep();

    // Reads of the last channel loop.
    int LastReads() const { return lastReads_; }

    // The lighting colour zeroes the other colours, the dropout colour its own.
    static void ApplyColourOptions(tagSETTING& setting);
    // The next LED value of an open side in a pass after the first; closes the side when it
    // is done. step is halved as the error falls, and when the correction turns round
    // (direction keeps the last one: +1 up, -1 down, 0 none yet).
    static int NextLed(int led, int response, int target, int range, int& step, bool& open,
                       int& direction);

private:
    int lastReads_ = 0;
};
