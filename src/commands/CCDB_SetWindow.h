/*
 * The SET WINDOW command block carries the page length 52 in byte 8, and its data phase sends
 * exactly one window page of that size.
 */
#pragma once

#include "commands/CCommandBlock.h"
#include "commands/CommandCodes.h"

// SET WINDOW for one 52-byte window page (CCDB_SetWindowData).
class CCDB_SetWindow : public CCommandBlock {
public:
    static constexpr Byte kWindowPageLength = 52;
    CCDB_SetWindow()
        : CCommandBlock({commands::opcode::kSetWindow, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                         kWindowPageLength, 0x00},
                        DataDirection::Out, kWindowPageLength) {}
};
