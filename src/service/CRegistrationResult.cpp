/*
 * Turns the one-value routine's edge and value into 600 dpi and millimetre figures and a
 * translated line of text.
 */
#include "service/CRegistrationResult.h"

#include <cstdio>

#include "base/Translate.h"

CRegistrationResult CRegistrationResult::FromPreview(int edge300, int valueWritten) {
    CRegistrationResult result;
    // Edge 120 at 300 dpi gives 240 lines, which is 10.16 mm.
    result.edgeLines = edge300 * 600 / 300;
    result.value = valueWritten;
    result.edgeMm = result.edgeLines * 25.4 / 600;
    return result;
}

std::string CRegistrationResult::Text() const {
    const std::string format = TranslateText(
        "Registration: top edge at %d lines (600 dpi), %.2f mm; registration value %d "
        "(%.2f mm) written.");
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), edgeLines, edgeMm, value, value * 25.4 / 600);
    return text;
}
