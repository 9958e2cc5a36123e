#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Scanner/adjust/CAdjustProcedure.h"
#include "base/Translate.h"

class CImage;

// Where the image of a sheet starts and ends, for the front and back sensors: the full
// registration routine (one or three positions across the sheet, run with or without
// the registration flag; without it the routine only passes a sheet for the double-feed
// adjustment), and the main window's one-value routine over a preview scan.
class CRegistrationAdjustment : public CAdjustProcedure {
public:
    using CAdjustProcedure::CAdjustProcedure;

    struct Values {
        int top = 0;     // T: the front's top edge in lines
        int bottom = 0;  // B: the front's bottom edge, from the end
        int backBottom = 0;
        int on = 0;
        int off = 0;
        int fbOffset = 0;
    };

    struct Preview {
        int edge = 0;   // e: the top edge in 300 dpi lines
        int value = 0;  // the registration value written
        std::filesystem::path file;
        // What the edge came from, for a picture of it: the preview scan, the two columns
        // searched and the edge each found (0: none).
        std::shared_ptr<const CImage> sheet;
        std::array<int, 2> columns{};
        std::array<int, 2> columnEdges{};
    };

    // One sheet the full routine measured, kept when asked (KeepSheets) for a picture of it.
    struct Sheet {
        std::string position;  // "Regist", "Left", "Center" or "Right"
        std::shared_ptr<const CImage> front;
        std::array<int, 2> columns{};  // the front's two columns searched
        Values values;                 // top, bottom (from the end) and what was computed
    };

    // The registration routine; with the registration flag the position count must be 1 or
    // 3. Answers the values of the last position measured.
    Values Run(bool registration, int positions);
    // With the registration flag, three positions when the scanner is an HXD-118, else one.
    Values RegistrationAdjustment();
    // The main window's routine: one value from the top edge of a preview scan.
    Preview PreviewRegistration();
    // The preview scan alone, at the registration value in force: an 8-bit gray 300 dpi
    // one-sided scan after the plain quick adjustment, saved as "PreViewFront.bmp", and the
    // top edge (300 dpi lines) in the columns at 4/22 and 18/22 of the width, each 0 when
    // not found.
    std::array<int, 2> PreviewEdges();

    // Makes Run keep each front side it measured with its edges (a sheet's scan is large,
    // so only a caller that draws them asks).
    void KeepSheets(bool keep) { keepSheets_ = keep; }
    const std::vector<Sheet>& Sheets() const { return sheets_; }

    // The values for the edges found at a Y resolution with the limit M.
    static Values Compute(int top, int bottom, int backBottom, int yResolution, int limit);
    // The one value for a preview edge in 300 dpi lines, limited to the accepted range.
    static int PreviewValue(int edge);

    // The errors in English; they are thrown translated.
    static constexpr const char* kOnError = Translatable(
        "Regist adjustment failed!\nOver limitation regist on value.\nIf you already set "
        "[DebugRegistAdjust] registory key in [Scanner] entry, please check DebugAdjust.bmp in "
        "temp folder.");
    static constexpr const char* kOffError = Translatable(
        "Regist adjustment failed!\nOver limitation  regist off value.\n If you already set "
        "[DebugRegistAdjust] registory key in [Scanner] entry, please check DebugAdjust.bmp in "
        "temp folder.");
    static constexpr const char* kNoEdge = Translatable(
        "Registration adjustment failed: the sheet's top edge was not found in the preview.\n"
        "The registration value was put back as it was.");

private:
    struct PreviewScan {
        std::shared_ptr<const CImage> sheet;
        std::array<int, 2> columns{};
        std::array<int, 2> edges{};
    };
    PreviewScan ScanPreview();
    bool IsHxd118() const;

    bool keepSheets_ = false;
    std::vector<Sheet> sheets_;
};
