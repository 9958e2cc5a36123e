#pragma once

#include <cstdint>

// Levels the scanner object keeps between the steps of an adjustment: the dark levels
// measured after the offset adjustment (per register, front and back) and the saturation
// levels of the full LED adjustment.
struct CLightLevels {
    std::uint32_t dark[3] = {0, 0, 0};  // FrontAndFBRed, BackAndFBBlueGrayEven, FBGreenGrayOdd
    std::uint32_t darkFront = 0;
    std::uint32_t darkBack = 0;
    std::uint32_t saturationFront = 0;
    std::uint32_t saturationBack = 0;
};
