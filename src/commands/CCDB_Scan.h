#pragma once

#include <cstdint>

#include "commands/CCDB.h"
#include "commands/CPageData.h"

// SCAN: starts reading the windows whose identifiers follow as data (one per side).
class CCDB_Scan : public CCDB {
public:
    explicit CCDB_Scan(Byte windowCount) : CCDB{0x1B, 0x00, 0x00, 0x00, 0x00, 0x00} {
        SetLength6(windowCount);
    }

    // The window identifiers for an acquisition mode: the reference modes name one
    // special window for every side, the normal modes the front (0) and back (1) window.
    static CPageData WindowIdentifiers(std::int32_t acquisitionMode, bool duplex);
};
