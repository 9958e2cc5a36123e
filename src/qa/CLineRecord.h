#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "qa/CLineResultItem.h"

// What one station found on one scanner: one line of the line results file.
struct CLineRecord {
    std::string station;      // "checker" or "factory"
    std::string serial;       // serial number read from the scanner (may be empty)
    std::string revision;     // firmware revision
    std::string toolVersion;  // from base/BuildInfo.h
    std::chrono::system_clock::time_point start, end;
    std::vector<CLineResultItem> items;
    bool passed = false;
};
