#pragma once

#include "commands/CPageData.h"
#include "commands/tagSETTING.h"

// Scan mode page 32h: sides, the scan-mode flag and the data order of a scan.
class CCDB_DefineScanModeData : public CPageData {
public:
    static constexpr std::size_t kSize = 20;

    // The template alone, also the buffer the page is read into.
    CCDB_DefineScanModeData();
    explicit CCDB_DefineScanModeData(const tagSETTING& setting);

    // Turns a page read from the scanner into its reset form: byte 10 takes the value of
    // byte 6 without bit 40h.
    void Reset();
};
