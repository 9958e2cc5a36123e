#pragma once

#include <string>
#include <vector>

#include "base/Translate.h"
#include "draw/CCanvas.h"
#include "health/CHealthReport.h"

// The pictures of a health report, the same in the Health window and on the report page:
// the white and the black level across the line of each side (every colour, raw and shaded),
// the LED drives against the highest their loop may use, and the error log by code.
class CHealthPictures {
public:
    struct Picture {
        std::string key;  // "levels.front.white", "led_headroom", "error_codes"
        std::string title;
        CCanvas canvas;
    };

    // The titles and axis texts go through the translator when one is given (the window
    // passes the tool's); the page is English.
    static std::vector<Picture> All(const CHealthReport& report, const Translator& words = {});
    static std::vector<Picture> LineLevels(const CHealthReport& report,
                                           const Translator& words = {});
    static Picture LedHeadroom(const CHealthReport& report, const Translator& words = {});
    static Picture ErrorCodes(const CHealthReport& report, const Translator& words = {});
};
