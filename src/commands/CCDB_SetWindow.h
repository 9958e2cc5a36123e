#pragma once

#include "commands/CCDB.h"

// SET WINDOW for one 52-byte window page (CCDB_SetWindowData).
class CCDB_SetWindow : public CCDB {
public:
    CCDB_SetWindow() : CCDB{0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34, 0x00} {}
};
