#pragma once

#include <chrono>
#include <vector>

#include "qa/CLineRecord.h"
#include "qa/CLineResultItem.h"

class CScanner;

// The line record of one scanner's checker run, the same for the wizard and the command line.
class CCheckerLineRecord {
public:
    // Reads the serial number (left empty when the scanner cannot say: the record is still
    // worth keeping) and takes the revision and tool version; the run ends now.
    static CLineRecord Make(CScanner& scanner, std::chrono::system_clock::time_point start,
                            std::vector<CLineResultItem> items, bool passed);
};
