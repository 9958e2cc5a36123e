#pragma once

#include <cstdint>

#include "sim/SimImaging.h"

// The light path of one sensor side: LEDs light a surface, the sensor turns the reflected
// light into signal (up to its saturation), and the analog front end offsets, amplifies and
// digitises it to 12 bits.
//
//   signal = dark + min(saturation, illumination x column response x reflectance)
//   level  = clip(0, 4095, A(G) x (pedestal + signal - kOffsetStep x O))
//
// with gain register G, offset register O and A(G) = (656 + 3G) / (351 - G) scaled to 1 at
// G = 0: more light or gain raises the level until it saturates, a higher offset register
// lowers it, one offset step moves the level by 400 (656 + 3G) / (156 (351 - G)).
class CSimLightModel {
public:
    static constexpr int kMaxLevel = 4095;
    // One offset register step at the front end's input, so that after A(G) it is the step above.
    static constexpr double kOffsetStep = 400.0 / 156.0 * 656.0 / 351.0;

    explicit CSimLightModel(const SimOptics& optics) : optics_(optics) {}

    // Front-end amplification at a gain register value (0..255).
    static double Amplification(int gain);
    // Illumination of the three LED drive values (Red, Green, Blue), each 0..8191.
    double Illumination(int red, int green, int blue) const;
    // The relative sensitivity of pixel k of count: lens fall-off times pixel spread.
    double ColumnResponse(int k, int count) const;
    // The 12-bit level.
    int Level(double illumination, double response, double reflectance, int gain, int offset) const;
    // The level with no light at all.
    int DarkLevel(int gain, int offset) const { return Level(0.0, 1.0, 0.0, gain, offset); }

    const SimOptics& Optics() const { return optics_; }

private:
    SimOptics optics_;
};
