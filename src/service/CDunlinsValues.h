#pragma once

#include <array>
#include <cstdint>

#include "commands/tagSETTING.h"

// The working analog gains and offsets and the working LED sets of both sides, as the sensor
// monitor's scroll bars and LED value file change them. The window keeps its own copy for
// the user-interface thread, so that a scroll bar never writes into the scan settings while
// the monitor's worker reads with them; the monitor puts the copy into the settings under
// its lock before each read.
struct CDunlinsValues {
    std::array<std::uint8_t, tagSETTING::kGroupBytes> gains{};
    std::array<std::uint8_t, tagSETTING::kGroupBytes> offsets{};
    std::array<tagLEDSET, 2> leds{};

    static CDunlinsValues FromRecord(const tagSETTING& record);
    void StoreInto(tagSETTING& record) const;

    bool operator==(const CDunlinsValues& other) const;
};
