#pragma once

#include <optional>
#include <string>
#include <vector>

#include "draw/CCanvas.h"

// A line plot of values across an index (a sensor line's columns): one or more series on one
// axis, with a title, the range of the values on the left, an optional target line and a
// legend. The axis spans the values of all series (and the target), so that a series flat
// at its target shows as flat, not as noise blown up to the full height.
class CLinePlot {
public:
    struct Colour {
        double red = 0;
        double green = 0;
        double blue = 0;
    };
    struct Series {
        std::string name;
        std::vector<double> values;
        Colour colour;
        bool dashed = false;
    };
    struct Options {
        std::string title;
        std::string xLabel;
        std::optional<double> target;
        std::string targetName;
        int width = 720;
        int height = 280;
    };

    // Series without values are left out; with none at all the plot says "no data".
    static CCanvas Draw(const Options& options, const std::vector<Series>& series);
};
