#pragma once

#include "commands/CCommandBlock.h"
#include "commands/CommandCodes.h"

// DEFINE SCAN MODE (D6h) for one scan-mode page of the given length (20 or 90 bytes).
class CCDB_DefineScanMode : public CCommandBlock {
public:
    explicit CCDB_DefineScanMode(Byte pageLength)
        : CCommandBlock({commands::opcode::kDefineScanMode, 0x10, 0x00, 0x00, pageLength, 0x00},
                        DataDirection::Out, pageLength) {}
};
