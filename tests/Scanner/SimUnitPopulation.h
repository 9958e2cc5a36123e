#pragma once

#include <nlohmann/json.hpp>
#include <random>
#include <string>

// Simulated units that differ the way real scanners do: LED efficiencies, sensor dark
// levels and saturation, lens fall-off and pixel spread drawn from a seed, so that each
// adjustment is run over a population instead of one tuned unit.
namespace scanner_test {

// The sanitizer builds draw fewer units: they hunt memory and undefined-behaviour faults,
// which the first units already drive through every path, at several times the cost; the
// plain build runs the whole population.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kPopulation = 6;
#else
constexpr int kPopulation = 20;
#endif

inline nlohmann::json UnitOptics(std::mt19937& random, unsigned pixelSeed) {
    std::uniform_real_distribution<double> dark(4.0, 16.0);
    std::uniform_real_distribution<double> saturation(3200.0, 3900.0);
    std::uniform_real_distribution<double> efficiency(0.18, 0.48);
    std::uniform_real_distribution<double> falloff(0.06, 0.18);
    std::uniform_real_distribution<double> spread(0.005, 0.03);
    std::uniform_real_distribution<double> pedestal(60.0, 110.0);
    return {{"dark", dark(random)},
            {"pedestal", pedestal(random)},
            {"saturation", saturation(random)},
            {"ledEfficiency", {efficiency(random), efficiency(random), efficiency(random)}},
            {"lensFalloff", falloff(random)},
            {"nonUniformity", spread(random)},
            {"seed", pixelSeed}};
}

// The imaging section of unit number seed; chart values may be added by the caller.
inline nlohmann::json UnitConfig(unsigned seed) {
    std::mt19937 random(seed * 7919u + 17u);
    nlohmann::json config;
    config["imaging"]["front"] = UnitOptics(random, seed * 2 + 1);
    config["imaging"]["back"] = UnitOptics(random, seed * 2 + 2);
    // The opposite lamps, drawn after the rest so that the units above stay as they were.
    std::uniform_real_distribution<double> opposite(0.18, 0.45);
    std::uniform_real_distribution<double> plate(0.35, 0.55);
    std::uniform_real_distribution<double> tilt(-0.08, 0.08);
    for (const char* side : {"front", "back"}) {
        config["imaging"][side]["oppositeEfficiency"] = {opposite(random), opposite(random),
                                                         opposite(random)};
        config["imaging"][side]["plateTransmission"] = plate(random);
        config["imaging"][side]["oppositeTilt"] = tilt(random);
    }
    return config;
}

}  // namespace scanner_test
