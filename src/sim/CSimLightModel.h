#pragma once

#include <cstdint>

#include "sim/SimImaging.h"

// The light path of one sensor side: LEDs light a surface, the sensor turns the reflected
// light into signal (up to its saturation), and the analog front end offsets, amplifies and
// digitises it to 12 bits:
//
//   signal = dark(k) + min(saturation, illumination x column response x reflectance)
//   level  = clip(0, 4095, A(G) x (pedestal + signal - removed(O))) + read noise
//
// The illumination is the direct LEDs' light reflected by the surface, plus the opposite
// LEDs' light that comes through the plate (and a sheet) from the unit across the path.
// A(G) is the unit's own amplification curve, smooth on a logarithmic scale; removed(O) the
// input its offset converter takes away at register O. LED light grows less than in
// proportion to the drive and sags at high drive. Nothing here follows the tool's own
// models of the front end: a unit is a physical thing the tool has to measure.
class CSimLightModel {
public:
    static constexpr int kMaxLevel = 4095;

    explicit CSimLightModel(const SimOptics& optics) : optics_(optics) {}

    // Front-end amplification at a gain register value (0..255).
    double Amplification(int gain) const;
    // The input the offset converter removes at an offset register value (0..255).
    double OffsetRemoved(int offset) const;
    // Light of one LED (colour 0..2) at a drive value (0..8191); warmth 1 for a warm LED.
    double LedLight(int colour, int drive, double warmth = 1.0) const;
    // The share of an LED's (colour 0..2) light left after the unit fed sheets: it falls in
    // proportion to the sheets, never below nothing.
    double AgedShare(int colour, std::uint64_t sheets) const;
    // Illumination of the three LED drive values (Red, Green, Blue), each 0..8191.
    double Illumination(int red, int green, int blue, double warmth = 1.0) const;
    // Light of one opposite LED (colour 0..2) at a drive value, as it leaves its lamp; the
    // plate and a sheet take their shares on the way (plateTransmission, the chart's
    // sheetTransmission).
    double OppositeLight(int colour, int drive, double warmth = 1.0) const;
    // How the opposite lamp's light spreads over pixel k of count, relative to its middle:
    // its own fall-off and lean, on top of the column response every light meets.
    double OppositeSpread(int k, int count) const;
    // How warm the LEDs are, seconds after they were lit cold: 1 - warmUpLoss at once, 1
    // when warm.
    double Warmth(double secondsSincePowerOn) const;
    // The light factor of LEDs of a coldness (1 cold, 0 warm).
    double WarmthOfColdness(double coldness) const;
    // The relative sensitivity of pixel k of count: lens fall-off times pixel spread.
    double ColumnResponse(int k, int count) const;
    // The dark output of pixel k.
    double DarkOf(int k) const;
    // The front end at one pair of register values: what it amplifies by and what its offset
    // converter removes. Both are smooth curves, costly to evaluate, and the same for every
    // pixel a register pair serves.
    struct FrontEnd {
        double amplification = 1.0;
        double removed = 0.0;
    };
    FrontEnd FrontEndAt(int gain, int offset) const {
        return {Amplification(gain), OffsetRemoved(offset)};
    }
    // The converter's input before noise, its clipping to 0..4095 and rounding; the dark
    // output of the pixel is given.
    double Level(double illumination, double response, double reflectance, int gain, int offset,
                 double dark) const {
        return Level(illumination, response, reflectance, FrontEndAt(gain, offset), dark);
    }
    double Level(double illumination, double response, double reflectance, const FrontEnd& frontEnd,
                 double dark) const;
    // The rounded level with the unit's mean dark output and no noise.
    int Level(double illumination, double response, double reflectance, int gain, int offset) const;
    // The level with no light at all.
    int DarkLevel(int gain, int offset) const { return Level(0.0, 1.0, 0.0, gain, offset); }

    const SimOptics& Optics() const { return optics_; }

    // A fixed pseudo-random value in -1..1 for (seed, salt, k): the same on every run. Inline:
    // every scan draws its read noise table from a quarter million of them.
    static double Spread(unsigned seed, unsigned salt, std::uint64_t k) {
        // splitmix64: a well-mixed integer hash, so neighbouring pixels are unrelated.
        std::uint64_t z = k + 0x9E3779B97F4A7C15ull * (std::uint64_t{seed} * 0x10001u + salt + 1);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    SimOptics optics_;
};
