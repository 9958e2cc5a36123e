#pragma once

#include <filesystem>
#include <string>

#include "service/CScanningParameters.h"

class CScannerCorvid;

// The engineering scan window's one action: one sheet scanned in 8 bits at the chosen
// resolution and colour, saved as a bitmap. It scans one side; the shading options are the
// scanner's own business here, the scan is shaded as every page is.
class CScanningLogic {
public:
    // Answers the file written. Throws CCmdError for a command failure and for a duplex
    // choice, std::runtime_error when the file cannot be written.
    static std::filesystem::path Scan(CScannerCorvid& scanner,
                                      const CScanningParameters& parameters);
    // The lines of an A4 sheet at a resolution.
    static int SheetLines(int resolution) { return resolution * 297 * 10 / 254; }
};
