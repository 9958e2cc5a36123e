#pragma once

#include <cstdint>

#include "commands/CCommandBlock.h"
#include "commands/CPageData.h"
#include "commands/CommandCodes.h"

// SCAN: starts reading the windows whose identifiers follow as data (one per side).
class CCDB_Scan : public CCommandBlock {
public:
    explicit CCDB_Scan(Byte windowCount)
        : CCommandBlock({commands::opcode::kScan, 0x00, 0x00, 0x00, windowCount, 0x00},
                        DataDirection::Out, windowCount) {}

    // The window identifiers for an acquisition mode: the reference modes name one
    // special window for every side, the normal modes the front (0) and back (1) window.
    static CPageData WindowIdentifiers(std::int32_t acquisitionMode, bool duplex);
};
