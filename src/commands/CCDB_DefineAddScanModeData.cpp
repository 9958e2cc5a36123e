/*
 * Builds the 20-byte additional scan mode page 30h. The template sets bytes 4 and 5, and a record
 * can also set byte 6.
 */
#include "commands/CCDB_DefineAddScanModeData.h"

CCDB_DefineAddScanModeData::CCDB_DefineAddScanModeData() : CPageData(kSize) {
    SetByte(4, 0x30);
    SetByte(5, 0x0E);
}

CCDB_DefineAddScanModeData::CCDB_DefineAddScanModeData(const tagSETTING& setting, int keepTemplate)
    : CCDB_DefineAddScanModeData() {
    if (keepTemplate == 0) {
        SetByte(6, setting.additionalModeFlag != 0 ? 1 : 0);
    }
}
