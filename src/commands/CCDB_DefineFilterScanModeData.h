#pragma once

#include "commands/CPageData.h"
#include "commands/tagSETTING.h"

// Filter scan mode page 36h: the filter byte and the filter pairs of both sides.
class CCDB_DefineFilterScanModeData : public CPageData {
public:
    static constexpr std::size_t kSize = 20;

    CCDB_DefineFilterScanModeData();
    explicit CCDB_DefineFilterScanModeData(const tagSETTING& setting);
};
