/*
 * Builds the 90-byte imprinter scan mode page 34h from a text, a 16-bit value and two flags, on
 * top of a template that sets bytes 4 and 5.
 */
#include "commands/CCDB_DefineImprinterScanModeData.h"

#include <algorithm>

CCDB_DefineImprinterScanModeData::CCDB_DefineImprinterScanModeData() : CPageData(kSize) {
    SetByte(4, 0x34);
    SetByte(5, 0x54);
}

CCDB_DefineImprinterScanModeData::CCDB_DefineImprinterScanModeData(std::string_view text,
                                                                   std::uint16_t value,
                                                                   bool firstFlag, bool secondFlag)
    : CCDB_DefineImprinterScanModeData() {
    // Bytes past the text stay 0. A 10-character text fills bytes 6..15 and leaves 16..71 zero; a
    // 70-character text loses its last 4 characters.
    const std::size_t count = std::min(text.size(), kMaxTextLength);
    for (std::size_t i = 0; i < count; ++i) {
        SetByte(6 + i, static_cast<Byte>(text[i]));
    }
    Set16(72, value);
    if (firstFlag) {
        SetByte(74, 0x20);
    }
    if (secondFlag) {
        SetByte(86, 3);
    }
}
