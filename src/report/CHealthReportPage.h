#pragma once

#include <string>

#include "health/CHealthReport.h"

// The health report as one self-contained HTML page: the verdict, the attributes table, the
// pictures (inline PNG data: URIs) and the error log by code, with its style inline, so that
// the page opens anywhere without a network and without files beside it. Every text from the
// report is escaped (serial numbers and error texts come from outside).
class CHealthReportPage {
public:
    static std::string Html(const CHealthReport& report);
};
