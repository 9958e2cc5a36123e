/*
 * Turns a CHealthReport into titled pictures. For each scanner side it draws one line plot of
 * white levels and one of black levels across the columns, then a bar chart of LED drive against
 * each LED's highest drive and one of error-log counts by code. Titles and axis words go through
 * the optional translator. All returns the pictures in that order, each with a key such as
 * "levels.front.white".
 */
#include "report/CHealthPictures.h"

#include <algorithm>
#include <cstdio>

#include "draw/CBarChart.h"
#include "draw/CLinePlot.h"

namespace {

CLinePlot::Colour SeriesColour(const std::string& colour, bool shaded) {
    // Shaded series are the darker shade of their colour, drawn dashed.
    const double k = shaded ? 0.6 : 1.0;
    if (colour == "red") return {0.85 * k, 0.1 * k, 0.1 * k};
    if (colour == "green") return {0.1 * k, 0.6 * k, 0.15 * k};
    if (colour == "blue") return {0.15 * k, 0.3 * k, 0.9 * k};
    return {0.35 * k, 0.35 * k, 0.35 * k};
}

CBarChart::Colour HeadroomColour(double share) {
    // The colour follows the drive as a share of the highest drive: red from 95%, amber from 80%
    // up to 95%, and green below 80%.
    if (share >= 0.95) return {0.85, 0.15, 0.1};
    if (share >= 0.8) return {0.95, 0.65, 0.1};
    return {0.2, 0.65, 0.3};
}

std::string PictureWord(const Translator& words, const char* english) {
    // Without a translator the English text is used as it is.
    return words ? words(english) : std::string(english);
}

const char* LevelPictureTitle(bool white, const std::string& side) {
    if (side == "front") {
        return white ? Translatable("White level across the line: front")
                     : Translatable("Black level across the line: front");
    }
    if (side == "back") {
        return white ? Translatable("White level across the line: back")
                     : Translatable("Black level across the line: back");
    }
    // Sides other than front and back get the title without a side.
    return white ? Translatable("White level across the line")
                 : Translatable("Black level across the line");
}

std::string HeadroomPercent(double share) {
    char text[32];
    // "%.0f" rounds the share to a whole percent, so 0.8 gives "80 %". The doubled sign prints one
    // percent sign.
    std::snprintf(text, sizeof text, "%.0f %%", share * 100);
    return text;
}

}  // namespace

std::vector<CHealthPictures::Picture> CHealthPictures::LineLevels(const CHealthReport& report,
                                                                  const Translator& words) {
    // Sides are kept in the order they first appear, without duplicates, so the pictures follow
    // the report.
    std::vector<std::string> sides;
    for (const CHealthLineProfile& line : report.lines) {
        if (std::find(sides.begin(), sides.end(), line.side) == sides.end()) {
            sides.push_back(line.side);
        }
    }
    std::vector<Picture> pictures;
    for (const std::string& side : sides) {
        for (const bool white : {true, false}) {
            std::vector<CLinePlot::Series> series;
            CLinePlot::Options options;
            options.title = PictureWord(words, LevelPictureTitle(white, side));
            options.xLabel = PictureWord(words, Translatable("column"));
            for (const CHealthLineProfile& line : report.lines) {
                if (line.side != side) {
                    continue;
                }
                // Each line on the side adds two series, raw and shaded, so a side with three
                // colours gives six series per picture.
                series.push_back({line.colour + " raw", white ? line.whiteRaw : line.blackRaw,
                                  SeriesColour(line.colour, false), false});
                series.push_back({line.colour + " shaded",
                                  white ? line.whiteShaded : line.blackShaded,
                                  SeriesColour(line.colour, true), true});
                // Only the white picture gets a target. When several lines have a positive target,
                // the last one wins.
                if (white && line.whiteTarget > 0) {
                    options.target = line.whiteTarget;
                    options.targetName = "target";
                }
            }
            pictures.push_back({"levels." + side + (white ? ".white" : ".black"), options.title,
                                CLinePlot::Draw(options, series)});
        }
    }
    return pictures;
}

CHealthPictures::Picture CHealthPictures::LedHeadroom(const CHealthReport& report,
                                                      const Translator& words) {
    std::vector<CBarChart::Bar> bars;
    for (const CHealthLedDrive& led : report.leds) {
        // A highest drive of zero or less gives a share of 0 and a green bar, with no division.
        // For example, drive 180 of 200 gives 90%, which is amber.
        const double share = led.maxDrive > 0 ? static_cast<double>(led.drive) / led.maxDrive : 0;
        bars.push_back({led.side + " " + led.colour, static_cast<double>(led.drive),
                        static_cast<double>(led.maxDrive),
                        std::to_string(led.drive) + " of " + std::to_string(led.maxDrive) + " (" +
                            HeadroomPercent(share) + ")",
                        HeadroomColour(share)});
    }
    const std::string title =
        PictureWord(words, Translatable("LED drive against the highest drive"));
    return {"led_headroom", title, CBarChart::Draw(title, bars)};
}

CHealthPictures::Picture CHealthPictures::ErrorCodes(const CHealthReport& report,
                                                     const Translator& words) {
    // Every bar is scaled against the largest count, so the most frequent code fills its bar.
    int most = 0;
    for (const CHealthErrorCode& code : report.errorCodes) {
        most = std::max(most, code.count);
    }
    std::vector<CBarChart::Bar> bars;
    for (const CHealthErrorCode& code : report.errorCodes) {
        const CBarChart::Colour colour =
            code.hardware ? CBarChart::Colour{0.85, 0.15, 0.1} : CBarChart::Colour{0.3, 0.45, 0.75};
        // For example, one record of a hardware code is labelled "1 record, hardware".
        bars.push_back({code.code, static_cast<double>(code.count), static_cast<double>(most),
                        std::to_string(code.count) + (code.count == 1 ? " record" : " records") +
                            (code.hardware ? ", hardware" : ""),
                        colour});
    }
    const std::string title = PictureWord(words, Translatable("Error log by code"));
    return {"error_codes", title, CBarChart::Draw(title, bars)};
}

std::vector<CHealthPictures::Picture> CHealthPictures::All(const CHealthReport& report,
                                                           const Translator& words) {
    std::vector<Picture> pictures = LineLevels(report, words);
    pictures.push_back(LedHeadroom(report, words));
    pictures.push_back(ErrorCodes(report, words));
    return pictures;
}
