#pragma once

#include "commands/CCommandBlock.h"
#include "commands/CommandCodes.h"

// READ SCAN MODE (D5h) of the 20-byte scan mode page 32h.
class CCDB_ReadScanMode : public CCommandBlock {
public:
    static constexpr Byte kPageLength = 20;
    CCDB_ReadScanMode()
        : CCommandBlock({commands::opcode::kReadScanMode, 0x10, 0x32, 0x00, kPageLength, 0x00},
                        DataDirection::In, kPageLength) {}
};
