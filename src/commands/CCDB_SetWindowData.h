#pragma once

#include "commands/CPageData.h"
#include "commands/tagSETTING.h"

// The window page of SET WINDOW: one window descriptor for one side, built from a scan
// settings record. Positions and sizes go out in 1/1200 inch (the measurement unit the
// scanner object selects), converted from pixels at the record's resolutions.
class CCDB_SetWindowData : public CPageData {
public:
    static constexpr std::size_t kSize = 52;
    static constexpr Byte kFrontWindow = 0;
    static constexpr Byte kBackWindow = 1;

    // The template alone: the descriptor length set, everything else zero.
    CCDB_SetWindowData();
    // A window of the record for the side windowId. A resolution of 0 cannot be converted
    // and raises a CCmdError.
    CCDB_SetWindowData(const tagSETTING& setting, Byte windowId);
};
