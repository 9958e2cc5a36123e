#pragma once

#include <string>

// The scanner's error log summed up by code: how often a code was logged, when last, and
// whether it is a hardware error (which needs service whenever it appears).
struct CHealthErrorCode {
    std::string code;
    int count = 0;
    std::string newestTime;  // the time text of its newest record, as the scanner gave it
    bool hardware = false;
};
