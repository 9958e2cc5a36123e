#pragma once

#include "Scanner/adjust/CAdjustProcedure.h"

// The analog processor's offset and gain registers, computed from reference reads: the
// offset adjustment from a dark read, the gain adjustment by a closed loop towards the
// white target, and the sequence offset, gain, offset. Results go to the adjusted copies.
// "Adjustment failed." is raised for dark levels that no offset can bring into range and
// for a gain loop that does not settle.
class CAnaproAdjustment : public CAdjustProcedure {
public:
    using CAdjustProcedure::CAdjustProcedure;

    // The gain loop's passes before it gives up; each pass is one reference read.
    static constexpr int kGainPassLimit = 32;

    void Run();
    void OffsetAdjustment();
    void GainAdjustment();

    // The offset the formula gives for a dark level outside the accepted band.
    static int OffsetFor(int level, int gain, int minimum);
    // The next gain of the loop for a white level, towards target (not yet limited).
    static int NextGain(int gain, int level, int target);

private:
    struct Registers {
        bool measured[3];
        std::uint32_t level[3];
    };
    // Which of the three registers the current data order and samples give, and their
    // levels (minima or maxima of the read).
    Registers Split(const CSumBuf& line, bool maxima) const;
};
