#pragma once

#include "commands/CCDB.h"

// MODE SELECT(6) with the page format bit, carrying the 12-byte measurement units list.
class CCDB_ModeSelect : public CCDB {
public:
    static constexpr Byte kParameterListLength = 12;
    CCDB_ModeSelect() : CCDB{0x15, 0x10, 0x00, 0x00, kParameterListLength, 0x00} {}
};
