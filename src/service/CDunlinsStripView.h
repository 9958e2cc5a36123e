#pragma once

#include <string>
#include <vector>

#include "Scanner/adjust/CSumBuf.h"

// What the sensor monitor shows of one strip: the series for the graph and the statistics of
// the front and the back. A gray strip gives one series and "F : ..." / "B : ..." lines; a
// colour strip gives the red, green and blue channels as three series and three lines per
// side. An empty strip (a read that failed) gives nothing, so the window keeps what it showed.
struct CDunlinsStripView {
    std::vector<CSumBuf> series;
    std::string frontText;
    std::string backText;

    // dataOrder 16: line order, the strip holds each channel's front half then back half;
    // 32: pixel order, the front and back (gray) or the three channels (colour) interleaved.
    static CDunlinsStripView FromStrip(const CSumBuf& strip, int samplesPerPixel, int dataOrder);

    // "<prefix> : Max = %3d, Min = %3d, Avg = %3d" over all columns of part.
    static std::string Statistics(const char* prefix, const CSumBuf& part);
};
