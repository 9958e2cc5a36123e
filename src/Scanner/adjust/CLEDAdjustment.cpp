/*
 * Holds the target and the setting item of each LED channel for both sides. Every getter answers 0
 * for a channel outside 0..5, and every setter ignores one.
 */
#include "Scanner/adjust/CLEDAdjustment.h"

CLEDAdjustment::CLEDAdjustment() {
    // Channel 0 takes items 23 and 24 and channel 5 takes 33 and 34, which is the 23..34 range
    // that CLightAdjustment::Run drives.
    for (int i = 0; i < kChannels; ++i) {
        entries_[static_cast<std::size_t>(i)].frontItem = 23 + 2 * i;
        entries_[static_cast<std::size_t>(i)].backItem = 24 + 2 * i;
    }
}

int CLEDAdjustment::FrontTarget(int channel) const {
    return Valid(channel) ? entries_[static_cast<std::size_t>(channel)].frontTarget : 0;
}

int CLEDAdjustment::BackTarget(int channel) const {
    return Valid(channel) ? entries_[static_cast<std::size_t>(channel)].backTarget : 0;
}

int CLEDAdjustment::FrontItem(int channel) const {
    return Valid(channel) ? entries_[static_cast<std::size_t>(channel)].frontItem : 0;
}

int CLEDAdjustment::BackItem(int channel) const {
    return Valid(channel) ? entries_[static_cast<std::size_t>(channel)].backItem : 0;
}

// Targets stay 0 until they are set.
void CLEDAdjustment::SetFrontTarget(int channel, std::int32_t target) {
    if (Valid(channel)) {
        entries_[static_cast<std::size_t>(channel)].frontTarget = target;
    }
}

void CLEDAdjustment::SetBackTarget(int channel, std::int32_t target) {
    if (Valid(channel)) {
        entries_[static_cast<std::size_t>(channel)].backTarget = target;
    }
}
