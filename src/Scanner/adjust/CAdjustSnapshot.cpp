/*
 * Copies the working LED sets of both sides and the working gain and offset groups out of a
 * tagSETTING, puts them back, and lays them out as the 46 correction bytes.
 */
#include "Scanner/adjust/CAdjustSnapshot.h"

#include <algorithm>

void CAdjustSnapshot::Take(const tagSETTING& setting) {
    leds_[0] = setting.workingLeds[tagSETTING::kFront];
    leds_[1] = setting.workingLeds[tagSETTING::kBack];
    std::copy_n(setting.gains[tagSETTING::kWorkingGroup], tagSETTING::kGroupBytes, gains_.begin());
    std::copy_n(setting.offsets[tagSETTING::kWorkingGroup], tagSETTING::kGroupBytes,
                offsets_.begin());
}

void CAdjustSnapshot::Restore(tagSETTING& setting, bool ledsOnly) const {
    setting.workingLeds[tagSETTING::kFront] = leds_[0];
    setting.workingLeds[tagSETTING::kBack] = leds_[1];
    // With ledsOnly the setting keeps whatever gains and offsets it has now.
    if (ledsOnly) {
        return;
    }
    std::copy(gains_.begin(), gains_.end(), setting.gains[tagSETTING::kWorkingGroup]);
    std::copy(offsets_.begin(), offsets_.end(), setting.offsets[tagSETTING::kWorkingGroup]);
}

std::array<std::uint8_t, CAdjustSnapshot::kSize> CAdjustSnapshot::Bytes() const {
    std::array<std::uint8_t, kSize> bytes{};
    std::size_t at = 0;
    // Each side gives seven values of two bytes, 28 bytes for both, so the gains start at byte 28
    // and the offsets follow them; 0x0123 is stored as 0x23, 0x01.
    for (const tagLEDSET& set : leds_) {
        for (std::uint16_t value : {set.Red, set.Green, set.Blue, set.OppositeRed,
                                    set.OppositeGreen, set.OppositeBlue, set.YG}) {
            bytes[at++] = static_cast<std::uint8_t>(value & 0xFF);
            bytes[at++] = static_cast<std::uint8_t>(value >> 8);
        }
    }
    at = std::copy(gains_.begin(), gains_.end(), bytes.begin() + static_cast<long>(at)) -
         bytes.begin();
    std::copy(offsets_.begin(), offsets_.end(), bytes.begin() + static_cast<long>(at));
    return bytes;
}
