/*
 * Fills the 20-byte filter scan mode page 36h from a record. The template sets bytes 4, 5 and 7,
 * and the record then replaces byte 7 and fills bytes 11..14 and 17 + side.
 */
#include "commands/CCDB_DefineFilterScanModeData.h"

namespace {

// Filter pair C takes precedence over pair B in the emphasis bytes.
constexpr Byte kFilterCEmphasis = 64;

}  // namespace

CCDB_DefineFilterScanModeData::CCDB_DefineFilterScanModeData() : CPageData(kSize) {
    SetByte(4, 0x36);
    SetByte(5, 0x0E);
    SetByte(7, 0x03);
}

CCDB_DefineFilterScanModeData::CCDB_DefineFilterScanModeData(const tagSETTING& setting)
    : CCDB_DefineFilterScanModeData() {
    // The template's 03h in byte 7 is always replaced by the record's filter byte, cut to its low
    // 8 bits.
    SetByte(7, static_cast<Byte>(setting.filterByte));
    SetByte(11, setting.filterA[tagSETTING::kFront]);
    SetByte(12, setting.filterA[tagSETTING::kBack]);
    SetByte(13, setting.filterB[tagSETTING::kFront]);
    SetByte(14, setting.filterB[tagSETTING::kBack]);
    for (int side : {tagSETTING::kFront, tagSETTING::kBack}) {
        // A side with filter C set sends 64; otherwise it sends its filter B value. For example,
        // filterB 5 with filterC 0 gives 5, and filterC 1 gives 64.
        SetByte(17 + side, setting.filterC[side] != 0 ? kFilterCEmphasis : setting.filterB[side]);
    }
}
