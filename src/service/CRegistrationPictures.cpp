/*
 * Draws the registration scans with their searched columns, found edges and a two-line caption
 * through CRegistrationPicture. OfPreview marks the single preview. OfSheets draws each kept front
 * side and, when there are several, pastes them side by side on one gray canvas.
 */
#include "service/CRegistrationPictures.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "draw/CRegistrationPicture.h"
#include "scan/CImage.h"

namespace {

// Caption lines longer than 255 characters are cut off by snprintf.
std::string PictureCaptionLine(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

CCanvas CRegistrationPictures::OfPreview(const CRegistrationAdjustment::Preview& preview) {
    // Throws when the preview holds no sheet, because there would be nothing to draw on.
    if (!preview.sheet) {
        throw std::runtime_error("The registration adjustment kept no preview to draw.");
    }
    CRegistrationPicture::Marks marks;
    marks.columns = {preview.columns.begin(), preview.columns.end()};
    marks.columnEdges = {preview.columnEdges.begin(), preview.columnEdges.end()};
    marks.edges = {preview.edge};
    marks.caption = {
        PictureCaptionLine(
            "Top edge: line %d (300 dpi), the mean of columns %d (line %d) and %d (line %d)",
            preview.edge, preview.columns[0], preview.columnEdges[0], preview.columns[1],
            preview.columnEdges[1]),
        PictureCaptionLine("Registration value written: %d (600 dpi dots, %.2f mm)", preview.value,
                           preview.value * 25.4 / 600),
    };
    return CRegistrationPicture::Draw(*preview.sheet, marks);
}

CCanvas CRegistrationPictures::OfSheets(const std::vector<CRegistrationAdjustment::Sheet>& sheets) {
    std::vector<CCanvas> pictures;
    for (const auto& sheet : sheets) {
        // Sheets with no front side are skipped. They add no picture and leave no gap.
        if (!sheet.front) {
            continue;
        }
        const auto& v = sheet.values;
        CRegistrationPicture::Marks marks;
        marks.columns = {sheet.columns.begin(), sheet.columns.end()};
        marks.edges = {v.top};
        // The bottom edge is counted from the end of the scan.
        if (v.bottom > 0) {
            marks.edges.push_back(sheet.front->height - v.bottom);
        }
        marks.caption = {
            PictureCaptionLine("%s: top edge line %d, bottom edge %d lines from the end",
                               sheet.position.c_str(), v.top, v.bottom),
            PictureCaptionLine("Written: on %d, off %d, FB offset %d (600 dpi dots)", v.on, v.off,
                               v.fbOffset),
        };
        pictures.push_back(CRegistrationPicture::Draw(*sheet.front, marks));
    }
    if (pictures.empty()) {
        throw std::runtime_error("The registration adjustment kept no sheet to draw.");
    }
    if (pictures.size() == 1) {
        return std::move(pictures.front());
    }
    // Each picture adds its width plus the gap, and the last gap is taken off again: widths 1000
    // and 1200 give 2216. The height is the tallest picture.
    constexpr int kGap = 16;
    int width = 0;
    int height = 0;
    for (const CCanvas& picture : pictures) {
        width += picture.Width() + kGap;
        height = std::max(height, picture.Height());
    }
    CCanvas whole(width - kGap, height);
    cairo_t* cr = whole.Cairo();
    // The gray shows in the gaps and below the shorter pictures.
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_paint(cr);
    int x = 0;
    for (const CCanvas& picture : pictures) {
        // The pictures are pasted top-aligned from left to right, in the order of the sheets.
        cairo_set_source_surface(cr, picture.Surface(), x, 0);
        cairo_paint(cr);
        x += picture.Width() + kGap;
    }
    return whole;
}
