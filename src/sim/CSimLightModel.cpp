/*
 * Models one sensor side's light path as plain functions of the SimOptics copy the object holds.
 * Register values become front-end amplification and removed input, LED drive becomes light, and a
 * pixel index becomes a response and a dark output. Level combines these into a converter value.
 * Pixel-to-pixel variation comes from the static Spread hash with fixed salts, so each call for
 * the same pixel gives the same result.
 */
#include "sim/CSimLightModel.h"

#include <algorithm>
#include <cmath>

// g runs 0..1 and the result is gainAtZero x gainSpan^(g^gainShape). Gain 0 gives gainAtZero and
// gain 255 gives gainAtZero x gainSpan. With gainShape 1, a g of 0.5 gives gainAtZero x
// sqrt(gainSpan).
double CSimLightModel::Amplification(int gain) const {
    const double g = std::clamp(gain, 0, 255) / 255.0;
    return optics_.gainAtZero *
           std::exp(std::log(optics_.gainSpan) * std::pow(g, optics_.gainShape));
}

double CSimLightModel::OffsetRemoved(int offset) const {
    const double o = std::clamp(offset, 0, 255);
    return optics_.offsetStep * o * (1.0 + optics_.offsetCurvature * o / 255.0);
}

// Returning 0 at zero drive keeps an unlit LED dark whatever ledExponent is, since pow(0, 0) is 1.
// At full drive the result is efficiency x 8191 / (1 + ledDroop) x warmth.
double CSimLightModel::LedLight(int colour, int drive, double warmth) const {
    const double d = std::clamp(drive, 0, 8191) / 8191.0;
    if (d <= 0.0) {
        return 0.0;
    }
    const double efficiency =
        optics_.ledEfficiency[static_cast<std::size_t>(std::clamp(colour, 0, 2))];
    return efficiency * 8191.0 * std::pow(d, optics_.ledExponent) / (1.0 + optics_.ledDroop * d) *
           warmth;
}

double CSimLightModel::AgedShare(int colour, std::uint64_t sheets) const {
    const double wear = optics_.ledWearPer100k[static_cast<std::size_t>(std::clamp(colour, 0, 2))];
    // Example: a wear of 0.1 and 250000 sheets give 0.75; from 1000000 sheets on the share stays
    // at 0.
    return std::max(0.0, 1.0 - wear * static_cast<double>(sheets) / 100000.0);
}

double CSimLightModel::OppositeLight(int colour, int drive, double warmth) const {
    const double d = std::clamp(drive, 0, 8191) / 8191.0;
    if (d <= 0.0) {
        return 0.0;
    }
    const double efficiency =
        optics_.oppositeEfficiency[static_cast<std::size_t>(std::clamp(colour, 0, 2))];
    return efficiency * 8191.0 * std::pow(d, optics_.oppositeExponent) /
           (1.0 + optics_.ledDroop * d) * warmth;
}

double CSimLightModel::OppositeSpread(int k, int count) const {
    if (count <= 1) {
        return 1.0;
    }
    // u maps pixel 0 to -1 and the last pixel to +1, so fall-off is symmetric about the middle.
    // With count 5, k 2 gives u 0 and a spread of exactly 1.
    const double u = 2.0 * k / (count - 1) - 1.0;
    return std::max(0.0,
                    (1.0 - optics_.oppositeFalloff * u * u) * (1.0 + optics_.oppositeTilt * u));
}

double CSimLightModel::Illumination(int red, int green, int blue, double warmth) const {
    return LedLight(0, red, warmth) + LedLight(1, green, warmth) + LedLight(2, blue, warmth);
}

double CSimLightModel::Warmth(double secondsSincePowerOn) const {
    if (optics_.warmUpSeconds <= 0.0) {
        return 1.0;
    }
    // Negative times count as 0, which is fully cold. At t = warmUpSeconds the coldness is about
    // 0.37.
    return WarmthOfColdness(std::exp(-std::max(0.0, secondsSincePowerOn) / optics_.warmUpSeconds));
}

double CSimLightModel::WarmthOfColdness(double coldness) const {
    return 1.0 - optics_.warmUpLoss * std::clamp(coldness, 0.0, 1.0);
}

double CSimLightModel::ColumnResponse(int k, int count) const {
    if (count <= 1) {
        return 1.0;
    }
    const double u = 2.0 * k / (count - 1) - 1.0;
    const double falloff = 1.0 - optics_.lensFalloff * u * u;
    // Salt 1 here and salt 2 in DarkOf draw separate pseudo-random streams from the same seed.
    return falloff *
           (1.0 + optics_.nonUniformity * Spread(optics_.seed, 1, static_cast<std::uint64_t>(k)));
}

double CSimLightModel::DarkOf(int k) const {
    return optics_.dark *
           (1.0 + optics_.darkSpread * Spread(optics_.seed, 2, static_cast<std::uint64_t>(k)));
}

double CSimLightModel::Level(double illumination, double response, double reflectance,
                             const FrontEnd& frontEnd, double dark) const {
    // Only the light is clamped to 0..saturation; the returned value is not clipped and can be
    // negative or above kMaxLevel. The int overload below does the clipping.
    const double light =
        std::min(optics_.saturation, std::max(0.0, illumination * response * reflectance));
    const double input = optics_.pedestal + dark + light - frontEnd.removed;
    return frontEnd.amplification * input;
}

int CSimLightModel::Level(double illumination, double response, double reflectance, int gain,
                          int offset) const {
    const double level = Level(illumination, response, reflectance, gain, offset, optics_.dark);
    return static_cast<int>(std::lround(std::clamp(level, 0.0, static_cast<double>(kMaxLevel))));
}
