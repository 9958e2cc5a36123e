#pragma once

#include <string>
#include <vector>

// The levels across the line of one side and colour from the reference reads, one value
// per column (12-bit counts): the white reference as read (raw) and after the shading
// correction the scanner applies (shaded, flat at the target when the sensor is sound), and
// the black level the same way. A list is empty when that read was not made.
struct CHealthLineProfile {
    std::string side;    // "front" or "back"
    std::string colour;  // "red", "green", "blue" or "gray"
    std::vector<double> whiteRaw;
    std::vector<double> whiteShaded;
    std::vector<double> blackRaw;
    std::vector<double> blackShaded;
    double whiteTarget = 0;  // the level the LED loop aims the white at
};
