#pragma once

#include "commands/CCDB.h"

// READ SCAN MODE (D5h) of the 20-byte scan mode page 32h.
class CCDB_ReadScanMode : public CCDB {
public:
    CCDB_ReadScanMode() : CCDB{0xD5, 0x10, 0x32, 0x00, 0x14, 0x00} {}
};
