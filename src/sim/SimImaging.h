#pragma once

#include <array>
#include <string>

#include <nlohmann/json_fwd.hpp>

// How the simulated scanner's light path and its chart sheet behave. The defaults give a
// scanner whose adjustments converge to sensible values; docs/simulator.md describes every
// value and the "imaging" section of the configuration file that overrides them.
struct SimOptics {
    double dark = 8.0;           // sensor output without light, before the analog front end
    double pedestal = 80.0;      // the front end's input bias, so that offset 0 never clips
    double saturation = 3600.0;  // the most light the sensor turns into signal
    // Signal per LED drive step of the Red, Green and Blue LEDs on a white of reflectance 1.
    std::array<double, 3> ledEfficiency{0.30, 0.40, 0.25};
    double lensFalloff = 0.12;    // relative loss at both ends of the line
    double nonUniformity = 0.02;  // pixel-to-pixel spread of the sensitivity (+-)
    unsigned seed = 1;            // of the pixel pattern
};

struct SimChartSheet {
    double lengthMm = 297.0;
    double widthMm = 210.0;
    // Where the top edge arrives later than the scanner expects it; the registration
    // adjustment finds this. The bottom error does the same for the trailing edge.
    double topErrorMm = 1.5;
    double bottomErrorMm = 0.8;
    // Two black marks across the front, a known distance apart, for the scale rate.
    double firstMarkMm = 10.0;
    double markDistanceMm = 276.5;
    double markThicknessMm = 0.5;
    // The feed moves the sheet this much more than nominal (0.004 = 0.4 %).
    double feedScaleError = 0.004;
    // Whites: the sheet, and the backing seen when no sheet is in the path. The backing
    // ripples across the line, so sheet-versus-backing ratios differ per column.
    double sheetWhite = 0.92;
    double backingWhite = 0.60;
    double backingRipple = 0.05;
    double ripplePeriodMm = 40.0;
    double markBlack = 0.04;
    // Acquisition modes that scan the white reference see this reflectance times the
    // backing (window 253) or the backing itself (254).
    double referenceStripWhite = 0.95;
};

struct SimImaging {
    std::array<SimOptics, 2> optics{
        SimOptics{}, SimOptics{10.0, 80.0, 3500.0, {0.28, 0.42, 0.26}, 0.14, 0.02, 2}};
    SimChartSheet chart;

    // Reads the "imaging" object of the configuration; keys not given keep their defaults.
    // Throws std::runtime_error naming the key for a value it cannot use.
    static SimImaging Parse(const nlohmann::json& imaging, const std::string& key = "imaging");
};
