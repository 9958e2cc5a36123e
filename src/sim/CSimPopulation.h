#pragma once

#include <cstdint>

class CSimConfig;

// Draws whole plausible units from one seed: the sensors' and LEDs' efficiencies, the front
// ends' gain curves and offset steps, the feed's registration, skew and scale errors, the
// backing and the double-feed sensor, each within the range docs/simulator.md documents.
// The same seed always gives the same unit, so a test can run a procedure over a
// population of scanners instead of one tuned unit.
class CSimPopulation {
public:
    // Replaces the unit-specific values of config by those of unit `seed`; identity,
    // faults, the operator and the chart's printed features stay as they were.
    static void DrawUnit(std::uint64_t seed, CSimConfig& config);
};
