#pragma once

#include <cstdint>

// The scanner profile values that seed the scan settings when a scanner is identified.
// The compiled defaults are those of the profile; the profile settings fill in what the
// user stored.
struct ScanProfileDefaults {
    std::int32_t gainDefault = 15;     // "Gain Default"
    std::int32_t offsetDefault = 3;    // "Offset Default"
    std::int32_t ledDefault = 1023;    // "LED Default"
    std::int32_t xResolution = 600;    // "XResolution"
    std::int32_t yResolution = 600;    // "YResolution"
    std::int32_t windowWidth = 5104;   // "Window Width Default"
    std::int32_t windowLength = 1000;  // "Window Length Default"
    std::int32_t scanningSide = 1;     // "Scanning Side"
    std::int32_t compoDefault = 2;     // "Compo Default Value"
};
