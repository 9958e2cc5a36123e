#pragma once

#include <cstdint>
#include <string_view>

#include "commands/CPageData.h"

// Imprinter scan mode page 34h (90 bytes): the text to print and the imprinter settings.
class CCDB_DefineImprinterScanModeData : public CPageData {
public:
    static constexpr std::size_t kSize = 90;
    // The text fills bytes 6..71; a longer text is cut so that it cannot run into the
    // imprinter value that follows it.
    static constexpr std::size_t kMaxTextLength = 66;

    CCDB_DefineImprinterScanModeData();
    CCDB_DefineImprinterScanModeData(std::string_view text, std::uint16_t value, bool firstFlag,
                                     bool secondFlag);
};
