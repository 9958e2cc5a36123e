/*
 * Paints a registration result over the scanned sheet. The 8-bit gray scan is copied into a canvas
 * of the same size as opaque pixels. Dashed blue full-height lines mark the searched columns,
 * one-row red lines the edge rows, and green bar pairs each column's found edge. Smoothing is off
 * for these marks so that each lands on whole pixels. The caption box comes last, after the
 * restore, so it is not drawn under those settings.
 */
#include "draw/CRegistrationPicture.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "scan/CImage.h"

namespace {

// Each gray value goes into all three colour bytes under an alpha of 0xFF, which is already
// premultiplied because the pixel is opaque: 0x80 becomes 0xFF808080. Rows are addressed by the
// canvas stride, not the width. Flushing before the direct write and marking the surface dirty
// after it is cairo's rule for changing surface memory.
void CopyGrayScan(const CImage& sheet, CCanvas& canvas) {
    cairo_surface_t* surface = canvas.Surface();
    cairo_surface_flush(surface);
    std::uint8_t* pixels = cairo_image_surface_get_data(surface);
    const int stride = canvas.Stride();
    for (int y = 0; y < sheet.height; ++y) {
        const std::uint8_t* from = sheet.Line(y);
        auto* to =
            reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < sheet.width; ++x) {
            const std::uint32_t v = from[x];
            to[x] = 0xFF000000u | (v << 16) | (v << 8) | v;
        }
    }
    cairo_surface_mark_dirty(surface);
}

// A line of exactly one pixel row: y + 0.5 with no smoothing, so that a reader of the picture
// finds the edge on the line it names.
void EdgeRowLine(cairo_t* cr, double x0, double x1, int y) {
    cairo_move_to(cr, x0, y + 0.5);
    cairo_line_to(cr, x1, y + 0.5);
    cairo_stroke(cr);
}

void DrawCaption(cairo_t* cr, const std::vector<std::string>& lines, int width, int height) {
    if (lines.empty()) {
        return;
    }
    // The font size follows the sheet width within 12..44, so a 2400 px sheet gets 40. The box is
    // as wide as the longest line plus half a font size on each side.
    const double size = std::clamp(width / 60.0, 12.0, 44.0);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    double textWidth = 0;
    for (const std::string& line : lines) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, line.c_str(), &extents);
        textWidth = std::max(textWidth, extents.x_advance);
    }
    const double pad = size / 2;
    const double lineHeight = size * 1.3;
    const double boxHeight = lines.size() * lineHeight + 2 * pad;
    const double boxWidth = textWidth + 2 * pad;
    const double x = pad;
    // Halfway down the sheet: the edges lie near its top and bottom, and the caption must
    // hide neither.
    const double y = std::max(0.0, (height - boxHeight) / 2);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_rectangle(cr, x, y, boxWidth, boxHeight);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.4);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        cairo_move_to(cr, x + pad, y + pad + (i + 1) * lineHeight - size * 0.3);
        cairo_show_text(cr, lines[i].c_str());
    }
}

}  // namespace

CCanvas CRegistrationPicture::Draw(const CImage& sheet, const Marks& marks) {
    // Only one 8-bit sample per pixel fits the copy above, which reads one byte per pixel.
    if (sheet.bitsPerSample != 8 || sheet.samplesPerPixel != 1 || sheet.width <= 0 ||
        sheet.height <= 0 || sheet.data == nullptr) {
        throw std::runtime_error("The registration picture needs an 8-bit gray scan.");
    }
    CCanvas canvas(sheet.width, sheet.height);
    CopyGrayScan(sheet, canvas);
    cairo_t* cr = canvas.Cairo();
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);

    const double dash[] = {12.0, 8.0};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_source_rgb(cr, 0.0, 0.35, 1.0);
    for (const int x : marks.columns) {
        // Adding 0.5 centres the 1-pixel line on column x while smoothing is off.
        cairo_move_to(cr, x + 0.5, 0);
        cairo_line_to(cr, x + 0.5, sheet.height);
        cairo_stroke(cr);
    }
    cairo_set_dash(cr, nullptr, 0, 0);

    cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    for (const int y : marks.edges) {
        EdgeRowLine(cr, 0, sheet.width, y);
    }

    // The bars sit above and below the column's edge line, so that the red line stays whole.
    const double half = std::max(8, sheet.width / 60);
    cairo_set_source_rgb(cr, 0.0, 0.75, 0.0);
    cairo_set_line_width(cr, 3.0);
    // Columns and their edges pair by index up to the shorter list; an edge of 0 or less means
    // none was found. The 3 px bars centred at y-2.5 and y+3.5 cover rows y-4..y-2 and y+2..y+4,
    // leaving y-1..y+1 clear around the red line.
    for (std::size_t i = 0; i < marks.columns.size() && i < marks.columnEdges.size(); ++i) {
        const int y = marks.columnEdges[i];
        if (y <= 0) {
            continue;
        }
        const double x = marks.columns[i];
        cairo_move_to(cr, x - half, y - 2.5);
        cairo_line_to(cr, x + half, y - 2.5);
        cairo_move_to(cr, x - half, y + 3.5);
        cairo_line_to(cr, x + half, y + 3.5);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    // Drawn after the restore, so the caption text is smoothed and is not dashed or thick.
    DrawCaption(cr, marks.caption, sheet.width, sheet.height);
    return canvas;
}
