#pragma once

#include <string>

// What the one-value registration routine measured and wrote, for the technician to read:
// the sheet's top edge in 600 dpi lines, the registration value written (600 dpi dots) and
// the edge in millimetres.
struct CRegistrationResult {
    int edgeLines = 0;  // p: the edge of the preview in 600 dpi lines
    int value = 0;      // r, limited to the accepted range
    double edgeMm = 0.0;

    // From the routine's answer: the edge in 300 dpi lines and the value it wrote.
    static CRegistrationResult FromPreview(int edge300, int valueWritten);
    // One line, translated: the edge in lines and millimetres and the value written (also
    // in millimetres, as the manual adjustment window shows registration values).
    std::string Text() const;
};
