#pragma once

#include <string>
#include <vector>

#include "draw/CCanvas.h"

class CImage;

// The picture a registration adjustment leaves for the technician: the sheet it scanned, one
// image pixel per picture pixel, with what the routine found and used drawn on it. The
// columns it searched are dashed blue lines, the edge each column found a short green bar,
// the edges the written values come from red lines across the whole width (one pixel high,
// on the edge's own line), and a caption with the values written in a box halfway down.
class CRegistrationPicture {
public:
    struct Marks {
        std::vector<int> columns;      // x of each column searched
        std::vector<int> columnEdges;  // the line each column found, 0 for none (same order)
        std::vector<int> edges;        // the lines the written values come from
        std::vector<std::string> caption;
    };

    // An 8-bit gray image (one sample); anything else, or an empty image, throws
    // std::runtime_error.
    static CCanvas Draw(const CImage& sheet, const Marks& marks);
};
