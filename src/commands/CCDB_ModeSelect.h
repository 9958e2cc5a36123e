#pragma once

#include "commands/CCommandBlock.h"
#include "commands/CommandCodes.h"

// MODE SELECT(6) with the page format bit, carrying the 12-byte measurement units list.
class CCDB_ModeSelect : public CCommandBlock {
public:
    static constexpr Byte kParameterListLength = 12;
    CCDB_ModeSelect()
        : CCommandBlock(
              {commands::opcode::kModeSelect6, 0x10, 0x00, 0x00, kParameterListLength, 0x00},
              DataDirection::Out, kParameterListLength) {}
};
