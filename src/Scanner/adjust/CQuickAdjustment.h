#pragma once

#include "Scanner/adjust/CAdjustProcedure.h"

// The quick lamp and analog adjustment that runs in the current colour mode and resolution
// before measurement scans: offset, light, gain and offset again, each from one or two
// reference reads with the closed-form register models. Its results stay in the working
// values; the finishing variant also halves the front Red, Green and Blue values and sends
// the adjustment data.
class CQuickAdjustment : public CAdjustProcedure {
public:
    using CAdjustProcedure::CAdjustProcedure;

    enum class Variant { kPlain, kFinishing };

    // 1 when done; command errors pass through with the duplex flag restored.
    int Run(Variant variant);
    int OffsetStep();
    int GainStep();

    // The offset that moves level to target at gain, limited to 0..255.
    static int OffsetRegister(int level, int gain, int offset, int target);
    // The gain that brings level to target, limited to 0..255.
    static int GainRegister(int level, int gain, int target);

private:
    void ResultLog(const char* name);
};
