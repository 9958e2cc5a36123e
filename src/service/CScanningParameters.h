#pragma once

#include <string>

// What the engineering settings window's second test scan hands to the engineering scan
// window.
struct CScanningParameters {
    std::string path;     // the bitmap file to save
    int colour = 1;       // 0 colour, 1 gray
    int shadingCode = 0;  // 0, 11, 22, 33 or 44
    int sideIndex = 1;    // 0 "Duplex", 1 "Simplex"
    int resolution = 100;
};
