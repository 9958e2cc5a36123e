/*
 * Builds the 20-byte scan mode page 32h from a record's sides, scan-mode flag and data order.
 * Reset rewrites byte 10 of a page read back from the scanner.
 */
#include "commands/CCDB_DefineScanModeData.h"

namespace {

constexpr Byte kDuplex = 2;
constexpr Byte kScanModeFlagBit = 0x20;
constexpr Byte kDataOrder32Bit = 0x10;
constexpr Byte kResetClearedBit = 0x40;

}  // namespace

CCDB_DefineScanModeData::CCDB_DefineScanModeData() : CPageData(kSize) {
    SetByte(4, 0x32);
    SetByte(5, 0x0E);
    SetByte(7, 0x01);
}

CCDB_DefineScanModeData::CCDB_DefineScanModeData(const tagSETTING& setting)
    : CCDB_DefineScanModeData() {
    SetByte(6, setting.duplex != 0 ? kDuplex : 0);
    // Byte 10 starts from the template's value. So the flag bit is only ever set here, while the
    // 32-bit data order bit is set or cleared to match the record.
    Byte flags = GetByte(10);
    if (setting.scanModeFlag != 0) {
        flags |= kScanModeFlagBit;
    }
    if (setting.dataOrder == 32) {
        flags |= kDataOrder32Bit;
    } else {
        flags &= static_cast<Byte>(~kDataOrder32Bit);
    }
    SetByte(10, flags);
}

void CCDB_DefineScanModeData::Reset() {
    // Byte 10's old value is discarded. For example, byte 6 = 62h gives byte 10 = 22h.
    SetByte(10, static_cast<Byte>(GetByte(6) & ~kResetClearedBit));
}
