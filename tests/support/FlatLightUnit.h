#pragma once

// A simulated unit whose light path is easy to follow by hand, for tests that check levels
// against the simulator's physics (header only).

#include <algorithm>
#include <cmath>

namespace flat_light_unit {

// One unit whose pixels are all alike, without noise, on a plate without ripple: every column
// of a strip then reads what the light path gives for its side and colour.
constexpr const char* kFlatUnit = R"({"imaging": {
  "front": {"dark": 8, "darkSpread": 0, "pedestal": 80, "saturation": 3600, "lensFalloff": 0,
            "nonUniformity": 0, "segmentGain": [1, 1, 1], "readNoise": 0, "warmUpLoss": 0,
            "ledEfficiency": [0.30, 0.40, 0.25], "ledExponent": 0.88, "ledDroop": 0.12,
            "gainAtZero": 1.0, "gainSpan": 7.2, "gainShape": 1.12, "offsetStep": 3.6,
            "offsetCurvature": 0.08},
  "back":  {"dark": 10, "darkSpread": 0, "pedestal": 80, "saturation": 3500, "lensFalloff": 0,
            "nonUniformity": 0, "segmentGain": [1, 1, 1], "readNoise": 0, "warmUpLoss": 0,
            "ledEfficiency": [0.28, 0.42, 0.26], "ledExponent": 0.86, "ledDroop": 0.12,
            "gainAtZero": 0.97, "gainSpan": 7.6, "gainShape": 1.12, "offsetStep": 3.3,
            "offsetCurvature": 0.08},
  "chart": {"backingWhite": 0.60, "backingRipple": 0}}})";

// The unit above as physics: what one LED of a side gives at a drive, and what the converter
// makes of light on the plate at a gain and offset register.
struct Side {
    double dark, pedestal, efficiency[3], exponent, droop, gainAtZero, gainSpan, gainShape,
        offsetStep, offsetCurvature;
};
constexpr Side kFront = {8, 80, {0.30, 0.40, 0.25}, 0.88, 0.12, 1.0, 7.2, 1.12, 3.6, 0.08};
constexpr Side kBack = {10, 80, {0.28, 0.42, 0.26}, 0.86, 0.12, 0.97, 7.6, 1.12, 3.3, 0.08};
constexpr double kPlate = 0.60;

inline double Light(const Side& side, int colour, int drive) {
    const double d = drive / 8191.0;
    return side.efficiency[colour] * 8191 * std::pow(d, side.exponent) / (1 + side.droop * d);
}

inline double Level(const Side& side, double illumination, int gain, int offset) {
    const double amplification =
        side.gainAtZero * std::pow(side.gainSpan, std::pow(gain / 255.0, side.gainShape));
    const double taken = side.offsetStep * offset * (1 + side.offsetCurvature * offset / 255.0);
    const double level =
        amplification * (side.pedestal + side.dark + illumination * kPlate - taken);
    return std::clamp(level, 0.0, 4095.0);
}

}  // namespace flat_light_unit
