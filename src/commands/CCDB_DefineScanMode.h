#pragma once

#include "commands/CCDB.h"

// DEFINE SCAN MODE (D6h) for one scan-mode page of the given length (20 or 90 bytes).
class CCDB_DefineScanMode : public CCDB {
public:
    explicit CCDB_DefineScanMode(Byte pageLength) : CCDB{0xD6, 0x10, 0x00, 0x00, 0x00, 0x00} {
        SetLength6(pageLength);
    }
};
