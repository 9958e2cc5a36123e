#pragma once

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// How one side of the simulated scanner turns light into numbers: its LEDs, its sensor and
// the analog front end in front of the 12-bit converter. Every value is a property of one
// physical unit; docs/simulator.md gives the physical meaning, the default and the range
// that a drawn unit (CSimPopulation) takes.
struct SimOptics {
    // Sensor.
    double dark = 8.0;            // mean output without light, at the front end's input
    double darkSpread = 0.25;     // pixel-to-pixel spread of the dark output (+- fraction)
    double pedestal = 80.0;       // the front end's input bias, so that offset 0 never clips
    double saturation = 3600.0;   // the most light the sensor turns into signal
    double lensFalloff = 0.12;    // relative loss at both ends of the line
    double nonUniformity = 0.02;  // pixel-to-pixel spread of the sensitivity (+-)
    // Sensitivity of the three sensor segments (left, middle, right), relative.
    std::array<double, 3> segmentGain{1.0, 1.012, 0.991};
    double readNoise = 1.2;  // standard deviation of the converter's noise, in levels
    unsigned seed = 1;       // of the fixed pixel pattern and of the noise

    // LEDs: light per drive step of the Red, Green and Blue LEDs on a white of reflectance 1
    // at a small drive. Output grows less than in proportion to the drive (ledExponent < 1)
    // and sags further at high drive (ledDroop); a cold LED gives warmUpLoss less light,
    // recovering with the time constant warmUpSeconds while lit, and cools again with the
    // time constant coolDownSeconds while dark.
    std::array<double, 3> ledEfficiency{0.30, 0.40, 0.25};
    double ledExponent = 0.88;
    double ledDroop = 0.12;
    double warmUpLoss = 0.03;
    double warmUpSeconds = 40.0;
    double coolDownSeconds = 180.0;
    // Ageing: the share of each LED's light lost per 100 000 sheets the unit has fed (its
    // total count), as LEDs dim with the hours they burn. 0: a lamp that never ages.
    std::array<double, 3> ledWearPer100k{0.0, 0.0, 0.0};

    // Opposite LEDs: a second lamp in the unit across the paper path, shining through the
    // reference plate in front of this sensor (and through a sheet lying between) onto it.
    // oppositeEfficiency is its light per drive step at small drive, as ledEfficiency, with
    // its own oppositeExponent (the droop and warm-up are the direct LEDs'); the plate lets
    // plateTransmission of it through. Across the line its light falls off by
    // oppositeFalloff at both ends on top of the lens's fall-off, and leans by oppositeTilt
    // from one end to the other (the light guide is fed from one end).
    std::array<double, 3> oppositeEfficiency{0.27, 0.37, 0.24};
    double oppositeExponent = 0.85;
    double plateTransmission = 0.45;
    double oppositeFalloff = 0.2;
    double oppositeTilt = 0.06;

    // Analog front end: amplification gainAtZero at gain register 0, rising smoothly to
    // gainAtZero x gainSpan at 255 along (G / 255) ^ gainShape on a logarithmic scale. One
    // offset register step removes offsetStep at the input, a little more towards the top of
    // the range (offsetCurvature).
    double gainAtZero = 1.0;
    double gainSpan = 7.2;
    double gainShape = 1.12;
    double offsetStep = 3.6;
    double offsetCurvature = 0.08;
};

// Something printed across the sheet: it starts atMm after the sheet's top edge (on paper)
// and is lengthMm long, with its own reflectance.
struct SimChartFeature {
    double atMm = 0.0;
    double lengthMm = 1.0;
    double reflectance = 0.04;
};

struct SimChartSheet {
    double lengthMm = 297.0;
    double widthMm = 210.0;
    // Where the top edge arrives later than the scanner expects it, and how much further
    // the sheet runs past the point where the scanner expects its trailing edge; the
    // registration adjustment finds both. Each registration position (246 right, 247
    // centre, 248 left) adds its own error to the top edge.
    double topErrorMm = 10 * 25.4 / 600;  // 10 dots at 600 dpi
    double bottomErrorMm = 1.5;
    std::array<double, 3> positionTopErrorMm{0.0, 0.0, 0.0};  // left, centre, right
    // The sheet turns while it travels: the top edge is this many mm later per mm to the
    // right of the sheet's centre.
    double skew = 0.0;
    // The feed moves the sheet this much more than nominal (0.004 = 0.4 %).
    double feedScaleError = 0.004;
    // The true FB offset: how much later (mm of paper) the back sensor sees a point of the
    // sheet than the front does, beyond the sensor distance the service data states. The
    // scanner takes the FB offset written with the registration data off this lag, so the
    // registration adjustment must measure it with the right sign to cancel it.
    double fbOffsetMm = 0.0;
    // Whites: the sheet, and the backing seen when no sheet lies over the plate. The backing
    // ripples across the line, so sheet-versus-backing ratios differ per column.
    double sheetWhite = 0.92;
    double backingWhite = 0.60;
    double backingRipple = 0.05;
    double ripplePeriodMm = 40.0;
    // The reference strip (window 253) is this much whiter than the backing.
    double referenceStripWhite = 0.95;
    // The share of the opposite LEDs' light that gets through the sheet; printed features
    // let through less, in proportion to their reflectance against the sheet's white.
    double sheetTransmission = 0.2;
    // What is printed on each side. The default front carries a lead mark, the scale rate's
    // two reference marks (the upper one's top edge 276.5 mm above the lower one's bottom
    // edge, both well inside the sheet, so the measurement does not depend on where the
    // image ends) and a dark band at the trailing end, darker than the backing, that the
    // registration's bottom edge search looks for.
    std::vector<SimChartFeature> front{
        {5.0, 1.0, 0.04}, {10.0, 1.0, 0.04}, {285.5, 1.0, 0.04}, {292.0, 5.0, 0.08}};
    std::vector<SimChartFeature> back;
};

// Faults of one unit, planted to show that the checks find them.
struct SimDefects {
    // Columns across the line, in mm from the start of a side's valid pixels.
    struct Columns {
        int side = 0;  // 0 front, 1 back
        double fromMm = 0.0;
        double toMm = 1.0;
        double gain = 1.0;    // sensitivity factor (0.2 = a weak column)
        double offset = 0.0;  // extra dark output at the front end's input (a hot column)
        bool dead = false;    // reads 0 whatever the light
    };
    struct Led {
        int side = 0;
        int colour = 0;       // 0 red, 1 green, 2 blue
        double factor = 0.0;  // 0 dead, e.g. 0.3 weak
    };
    struct Streak {
        int side = 0;
        double atMm = 0.0;
        double widthMm = 1.0;
        double transmission = 0.3;  // light that gets through the dirt
    };
    struct Segment {
        int side = 0;
        int segment = 0;  // 0..2, left to right
    };
    std::vector<Columns> columns;
    std::vector<Led> leds;
    std::vector<Streak> streaks;
    std::vector<Segment> disconnected;
};

struct SimImaging {
    std::array<SimOptics, 2> optics{SimOptics{}, BackOptics()};
    SimChartSheet chart;
    SimDefects defects;

    static SimOptics BackOptics();

    // Reads the "imaging" object of the configuration over `base`; keys not given keep the
    // value of `base`. Throws std::runtime_error naming the key for a value it cannot use.
    static SimImaging Parse(const nlohmann::json& imaging, const SimImaging& base,
                            const std::string& key = "imaging");
    static SimImaging Parse(const nlohmann::json& imaging, const std::string& key = "imaging") {
        return Parse(imaging, SimImaging{}, key);
    }
    // Reads the "defects" object over `base`.
    static SimDefects ParseDefects(const nlohmann::json& defects, const std::string& key);
};
