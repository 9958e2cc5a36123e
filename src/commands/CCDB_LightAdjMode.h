#pragma once

#include "commands/CPageData.h"
#include "commands/CSetting.h"
#include "commands/tagSETTING.h"

// The colour-mode adjustment page (176 bytes): the LED values, gains and offsets the
// scanner keeps for its colour modes. Sent with commands::SendLightAdjMode, read with
// commands::ReadLightAdjMode.
class CCDB_LightAdjMode : public CPageData {
public:
    static constexpr std::size_t kSize = 176;

    // A zero page, the buffer a read fills.
    CCDB_LightAdjMode();
    explicit CCDB_LightAdjMode(const tagSETTING& setting);

    // Puts the page's values back into the record's colour-mode values, then makes the
    // Gray values the working ones.
    void StoreInto(CSetting& setting) const;
};
