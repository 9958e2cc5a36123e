#include "sim/CSimLightModel.h"

#include <algorithm>
#include <cmath>

double CSimLightModel::Amplification(int gain) {
    const int g = std::clamp(gain, 0, 255);
    return (656.0 + 3.0 * g) / (351.0 - g) * (351.0 / 656.0);
}

double CSimLightModel::Illumination(int red, int green, int blue) const {
    const auto drive = [](int value) { return static_cast<double>(std::clamp(value, 0, 8191)); };
    return drive(red) * optics_.ledEfficiency[0] + drive(green) * optics_.ledEfficiency[1] +
           drive(blue) * optics_.ledEfficiency[2];
}

double CSimLightModel::ColumnResponse(int k, int count) const {
    if (count <= 1) {
        return 1.0;
    }
    const double u = 2.0 * k / (count - 1) - 1.0;
    const double falloff = 1.0 - optics_.lensFalloff * u * u;
    // A fixed pseudo-random spread per pixel (an integer hash, so every run sees the same).
    std::uint32_t h =
        static_cast<std::uint32_t>(k) * 2654435761u ^ (optics_.seed * 40503u + 0x9E3779B9u);
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    const double spread = (static_cast<double>(h & 0xFFFF) / 65535.0) * 2.0 - 1.0;
    return falloff * (1.0 + optics_.nonUniformity * spread);
}

int CSimLightModel::Level(double illumination, double response, double reflectance, int gain,
                          int offset) const {
    const double light =
        std::min(optics_.saturation, std::max(0.0, illumination * response * reflectance));
    const double input =
        optics_.pedestal + optics_.dark + light - kOffsetStep * std::clamp(offset, 0, 255);
    const double level = Amplification(gain) * input;
    return static_cast<int>(std::lround(std::clamp(level, 0.0, static_cast<double>(kMaxLevel))));
}
