#pragma once

#include <array>
#include <cstdint>

#include "commands/tagSETTING.h"

// The working LED values, gains and offsets at one moment, 46 bytes as the correction data
// keeps them: seven front and seven back LED values, nine gain and nine offset bytes.
class CAdjustSnapshot {
public:
    static constexpr std::size_t kSize = 46;

    CAdjustSnapshot() = default;
    explicit CAdjustSnapshot(const tagSETTING& setting) { Take(setting); }

    void Take(const tagSETTING& setting);
    // Everything back, or only the LED values.
    void Restore(tagSETTING& setting, bool ledsOnly = false) const;

    // Little-endian LED values, then the gains, then the offsets.
    std::array<std::uint8_t, kSize> Bytes() const;

    const tagLEDSET& Leds(int side) const { return leds_[static_cast<std::size_t>(side)]; }
    const std::array<std::uint8_t, tagSETTING::kGroupBytes>& Gains() const { return gains_; }
    const std::array<std::uint8_t, tagSETTING::kGroupBytes>& Offsets() const { return offsets_; }

private:
    std::array<tagLEDSET, 2> leds_{};
    std::array<std::uint8_t, tagSETTING::kGroupBytes> gains_{};
    std::array<std::uint8_t, tagSETTING::kGroupBytes> offsets_{};
};
