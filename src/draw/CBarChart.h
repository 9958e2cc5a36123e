#pragma once

#include <string>
#include <vector>

#include "draw/CCanvas.h"

// Horizontal bars, each a value against its own full scale (an LED's drive against the
// highest drive its loop may use, an error code's count against the most frequent one):
// a label on the left, the bar, and the bar's text on the right.
class CBarChart {
public:
    struct Colour {
        double red = 0;
        double green = 0;
        double blue = 0;
    };
    struct Bar {
        std::string label;
        double value = 0;
        double full = 1;   // the value that fills the bar; 0 or less draws it empty
        std::string text;  // shown right of the bar
        Colour colour;
    };

    static CCanvas Draw(const std::string& title, const std::vector<Bar>& bars, int width = 720);
};
