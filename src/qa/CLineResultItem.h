#pragma once

#include <string>

// One measured item of a scanner's check, as it goes into the line results file.
struct CLineResultItem {
    // As in the result set, e.g. "CMOS Check" or
    // "CMOS Check.Front Red LED Response test - Front Red data".
    std::string name;
    // What was measured, as text ("3 / 2552", "1.02", "0.42").
    std::string value;
    // The limits where the check has them, else empty (and then left out of the record).
    std::string low;
    std::string high;
    // "OK" or "NG".
    std::string outcome;
};
