#pragma once

#include "commands/CPageData.h"
#include "commands/tagSETTING.h"

// Additional scan mode page 30h.
class CCDB_DefineAddScanModeData : public CPageData {
public:
    static constexpr std::size_t kSize = 20;

    CCDB_DefineAddScanModeData();
    // With keepTemplate 0 byte 6 carries the record's additional-mode flag; with 1 the
    // page goes out as its template.
    CCDB_DefineAddScanModeData(const tagSETTING& setting, int keepTemplate);
};
