#pragma once

#include <string>

// One LED of one side: the drive the LED adjustment settled on and the highest drive its
// loop may use. A lamp that loses light needs more drive at every adjustment; once at the
// highest it can no longer reach its target.
struct CHealthLedDrive {
    std::string side;    // "front" or "back"
    std::string colour;  // "red", "green" or "blue"
    int drive = 0;
    int maxDrive = 0;
};
