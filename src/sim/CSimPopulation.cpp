#include "sim/CSimPopulation.h"

#include <cstdio>
#include <random>

#include "sim/CSimConfig.h"

namespace {

// Uniform numbers from a fixed generator, so that a seed means the same unit everywhere.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : engine_(seed ^ 0x48584431313855ull) {}
    double Between(double low, double high) {
        const double u = static_cast<double>(engine_() >> 11) / 9007199254740992.0;
        return low + (high - low) * u;
    }
    unsigned Seed() { return static_cast<unsigned>(engine_() >> 40); }

private:
    std::mt19937_64 engine_;
};

void DrawSide(Draw& draw, SimOptics& o, const SimOptics& nominal) {
    o.dark = draw.Between(5.0, 14.0);
    o.darkSpread = draw.Between(0.1, 0.4);
    o.pedestal = draw.Between(60.0, 110.0);
    o.saturation = draw.Between(3200.0, 3900.0);
    o.lensFalloff = draw.Between(0.08, 0.18);
    o.nonUniformity = draw.Between(0.01, 0.03);
    for (double& g : o.segmentGain) g = draw.Between(0.97, 1.03);
    o.readNoise = draw.Between(0.8, 2.0);
    o.seed = draw.Seed();
    for (std::size_t c = 0; c < 3; ++c) {
        o.ledEfficiency[c] = nominal.ledEfficiency[c] * draw.Between(0.75, 1.25);
    }
    o.ledExponent = draw.Between(0.78, 0.95);
    o.ledDroop = draw.Between(0.05, 0.25);
    o.warmUpLoss = draw.Between(0.01, 0.06);
    o.warmUpSeconds = draw.Between(20.0, 90.0);
    o.gainAtZero = draw.Between(0.85, 1.15);
    o.gainSpan = draw.Between(6.6, 7.3);
    o.gainShape = draw.Between(1.09, 1.16);
    o.offsetStep = draw.Between(2.6, 4.6);
    o.offsetCurvature = draw.Between(0.0, 0.2);
}

}  // namespace

void CSimPopulation::DrawUnit(std::uint64_t seed, CSimConfig& config) {
    Draw draw(seed);
    const SimImaging nominal;
    DrawSide(draw, config.imaging.optics[0], nominal.optics[0]);
    DrawSide(draw, config.imaging.optics[1], nominal.optics[1]);

    SimChartSheet& chart = config.imaging.chart;
    chart.topErrorMm = draw.Between(-0.45, 0.45);
    chart.bottomErrorMm = draw.Between(0.5, 2.0);
    for (double& e : chart.positionTopErrorMm) e = draw.Between(-0.25, 0.25);
    chart.skew = draw.Between(-0.002, 0.002);
    chart.feedScaleError = draw.Between(-0.012, 0.012);
    chart.backingWhite = draw.Between(0.52, 0.66);
    chart.backingRipple = draw.Between(0.02, 0.08);
    chart.ripplePeriodMm = draw.Between(25.0, 60.0);

    config.dfdReadingAtZero = static_cast<int>(draw.Between(170.0, 230.0));
    config.dfdReadingPerStep = draw.Between(0.7, 1.4);
    config.dfdCoefficientBase = static_cast<int>(draw.Between(185.0, 225.0));
    config.dfdCoefficientSlope = draw.Between(0.85, 1.0);
    config.dfdAttenuationUm = draw.Between(120.0, 200.0);
    // Drawn after everything else, so that what a seed drew before stays as it was.
    for (SimOptics& side : config.imaging.optics) {
        side.coolDownSeconds = draw.Between(90.0, 400.0);
    }
    // The back sensor's mounting tolerance along the paper path: about +-7 dots at 600 dpi.
    chart.fbOffsetMm = draw.Between(-0.3, 0.3);
    // The opposite lamps came later still.
    for (std::size_t s = 0; s < 2; ++s) {
        SimOptics& side = config.imaging.optics[s];
        for (std::size_t c = 0; c < 3; ++c) {
            side.oppositeEfficiency[c] =
                nominal.optics[s].oppositeEfficiency[c] * draw.Between(0.75, 1.25);
        }
        side.oppositeExponent = draw.Between(0.78, 0.95);
        side.plateTransmission = draw.Between(0.35, 0.55);
        side.oppositeFalloff = draw.Between(0.1, 0.3);
        side.oppositeTilt = draw.Between(-0.08, 0.08);
    }
    chart.sheetTransmission = draw.Between(0.15, 0.25);
    // The lamps' ageing came last: each LED loses 2 to 10 % of its light per 100 000 sheets.
    // A new unit (a total count of 0) is as bright as before.
    for (SimOptics& side : config.imaging.optics) {
        for (double& wear : side.ledWearPer100k) {
            wear = draw.Between(0.02, 0.10);
        }
    }

    char serial[17];
    std::snprintf(serial, sizeof serial, "SIM%05llu",
                  static_cast<unsigned long long>(seed % 100000));
    config.serial = serial;
}
