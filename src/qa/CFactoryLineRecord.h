#pragma once

#include <string>

#include "qa/CFactoryQAModeLogic.h"
#include "qa/CLineRecord.h"

// The factory station's record of one scanner for the line results file: one item for each
// step that measured something (registration, the two analog readings, the serial number
// set, the measurement application's run), passed when every one of them is OK.
class CFactoryLineRecord {
public:
    static CLineRecord Build(const CFactoryQAModeLogic::Findings& found,
                             const CFactoryResults& results, const std::string& serial,
                             const std::string& revision);
};
