#pragma once

#include <array>
#include <cstdint>

#include "Scanner/adjust/CLight.h"

// The targets and setting items of the six LED channels (Red, Green, Blue, OppositeRed,
// OppositeGreen, OppositeBlue) for the full LED adjustment. Channel i is driven by item
// 23 + 2i on the front and 24 + 2i on the back; a channel index of 6 or more reads as 0.
class CLEDAdjustment : public CLight {
public:
    static constexpr int kChannels = 6;
    enum Channel { kRed, kGreen, kBlue, kOppositeRed, kOppositeGreen, kOppositeBlue };

    CLEDAdjustment();

    int FrontTarget(int channel) const override;
    int BackTarget(int channel) const override;
    int FrontItem(int channel) const override;
    int BackItem(int channel) const override;

    void SetFrontTarget(int channel, std::int32_t target);
    void SetBackTarget(int channel, std::int32_t target);

private:
    struct Entry {
        std::int32_t frontTarget = 0;
        std::int32_t backTarget = 0;
        std::int32_t frontItem = 0;
        std::int32_t backItem = 0;
    };
    static bool Valid(int channel) { return channel >= 0 && channel < kChannels; }

    std::array<Entry, kChannels> entries_;
};
