/*
 * Draws a line plot onto a new canvas with cairo: a bold title, a shaded frame with five labelled
 * grid lines, the index ends and x label below it, an optional dashed target line, each series as
 * a polyline clipped to the frame, and a legend row under the title. The value axis spans the
 * finite values of all series, widened by a finite target and then padded. The index axis runs
 * from 0 to the longest series' last index. Non-finite values are left out of the range and break
 * a series' line into pieces.
 */
#include "draw/CLinePlot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Pixel margins between the canvas edge and the plot frame, so the default 720x280 canvas gives a
// frame of 640 x 186.
constexpr double kPlotLeft = 64;
constexpr double kPlotRight = 16;
constexpr double kPlotTop = 54;  // the title, then a row of legend
constexpr double kPlotBottom = 40;

std::string TickText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, std::fabs(value) >= 100 ? "%.0f" : "%.1f", value);
    return text;
}

// The baseline sits at y, and alignRight moves the text left by that fraction of its advance: 0
// starts at x, 0.5 centres on x and 1 ends at x. The font and size stay set on the context
// afterwards.
void PlotText(cairo_t* cr, double x, double y, const std::string& text, double size, bool bold,
              double alignRight = 0) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, x - alignRight * extents.x_advance, y);
    cairo_show_text(cr, text.c_str());
}

}  // namespace

CCanvas CLinePlot::Draw(const Options& options, const std::vector<Series>& series) {
    CCanvas canvas(options.width, options.height);
    cairo_t* cr = canvas.Cairo();
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    PlotText(cr, kPlotLeft, 22, options.title, 15, true);

    // Both start past every real value, so the first finite value replaces each of them; if no
    // value is finite, low stays above high.
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    std::size_t count = 0;
    for (const Series& s : series) {
        for (const double v : s.values) {
            if (std::isfinite(v)) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
        // The longest series sets the index axis, with non-finite entries counted, so every series
        // shares the same x positions.
        count = std::max(count, s.values.size());
    }
    // count 0 means no series has a value; low > high means values exist but none is finite.
    if (count == 0 || low > high) {
        cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
        PlotText(cr, options.width / 2.0, options.height / 2.0, "no data", 14, false, 0.5);
        return canvas;
    }
    if (options.target && std::isfinite(*options.target)) {
        low = std::min(low, *options.target);
        high = std::max(high, *options.target);
    }
    // Eight percent of the span, at least 1, so a flat series still gets a range and Y never
    // divides by zero: values 10..60 give 6..64, and all 5 gives 4..6.
    const double pad = std::max((high - low) * 0.08, 1.0);
    low -= pad;
    high += pad;

    const double plotWidth = options.width - kPlotLeft - kPlotRight;
    const double plotHeight = options.height - kPlotTop - kPlotBottom;
    // Index 0 maps to the left edge and count-1 to the right; a single value is centred. With
    // count 11 and width 640, index 5 maps to 64 + 0.5 * 640 = 384.
    const auto X = [&](double i) {
        return kPlotLeft + (count > 1 ? i / static_cast<double>(count - 1) : 0.5) * plotWidth;
    };
    // Higher values sit higher: with range 6..64 and height 186, value 35 maps to 54 + 29/58 * 186
    // = 147.
    const auto Y = [&](double v) { return kPlotTop + (high - v) / (high - low) * plotHeight; };

    // Frame and the value range.
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
    cairo_rectangle(cr, kPlotLeft, kPlotTop, plotWidth, plotHeight);
    // The preserved rectangle is stroked grey as the frame's outline after filling it.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_stroke(cr);
    for (int tick = 0; tick <= 4; ++tick) {
        const double v = low + (high - low) * tick / 4.0;
        // Rounding and adding 0.5 centres each 1-pixel grid line on a pixel row so it stays sharp;
        // the label is right-aligned 6 px left of the frame.
        const double y = std::round(Y(v)) + 0.5;
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, kPlotLeft, y);
        cairo_line_to(cr, kPlotLeft + plotWidth, y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        PlotText(cr, kPlotLeft - 6, y + 4, TickText(v), 11, false, 1.0);
    }
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    PlotText(cr, kPlotLeft, options.height - 22, "0", 11, false);
    PlotText(cr, kPlotLeft + plotWidth, options.height - 22, std::to_string(count - 1), 11, false,
             1.0);
    PlotText(cr, kPlotLeft + plotWidth / 2, options.height - 8, options.xLabel, 11, false, 0.5);

    if (options.target && std::isfinite(*options.target)) {
        const double dash[] = {2.0, 3.0};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_move_to(cr, kPlotLeft, Y(*options.target));
        cairo_line_to(cr, kPlotLeft + plotWidth, Y(*options.target));
        cairo_stroke(cr);
        // Dashing is turned off again so the later strokes start solid.
        cairo_set_dash(cr, nullptr, 0, 0);
    }

    // The clip keeps the series strokes inside the frame; the restore afterwards drops it along
    // with the line width and join set for the series.
    cairo_save(cr);
    cairo_rectangle(cr, kPlotLeft, kPlotTop, plotWidth, plotHeight);
    cairo_clip(cr);
    cairo_set_line_width(cr, 1.2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const Series& s : series) {
        if (s.values.empty()) {
            continue;
        }
        const double dash[] = {6.0, 3.0};
        cairo_set_dash(cr, s.dashed ? dash : nullptr, s.dashed ? 2 : 0, 0);
        cairo_set_source_rgb(cr, s.colour.red, s.colour.green, s.colour.blue);
        // drawing tells whether a subpath is open. A non-finite value closes it, so the next
        // finite value starts a new subpath instead of bridging the gap. With {1, NaN, 3, 4},
        // index 0 is only a move and draws nothing, and a segment joins indices 2 and 3.
        bool drawing = false;
        for (std::size_t i = 0; i < s.values.size(); ++i) {
            if (!std::isfinite(s.values[i])) {
                drawing = false;
                continue;
            }
            if (drawing) {
                cairo_line_to(cr, X(static_cast<double>(i)), Y(s.values[i]));
            } else {
                cairo_move_to(cr, X(static_cast<double>(i)), Y(s.values[i]));
                drawing = true;
            }
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);

    // The legend in one row under the title, left to right in the order of the series.
    double x = kPlotLeft;
    // A null series pointer marks the target's entry. Only series with values get one, and a
    // present target gets one even when it is not finite.
    std::vector<std::pair<std::string, const Series*>> entries;
    for (const Series& s : series) {
        if (!s.values.empty()) {
            entries.emplace_back(s.name, &s);
        }
    }
    if (options.target) {
        entries.emplace_back(options.targetName.empty() ? "target" : options.targetName, nullptr);
    }
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    constexpr double kLegendY = 42;
    for (const auto& [name, s] : entries) {
        if (s != nullptr) {
            cairo_set_source_rgb(cr, s->colour.red, s->colour.green, s->colour.blue);
        } else {
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        }
        const double dash[] = {s == nullptr ? 2.0 : 6.0, 3.0};
        // A count of 0 turns dashing off even though the array is passed, so solid series get
        // solid samples.
        cairo_set_dash(cr, dash, (s == nullptr || s->dashed) ? 2 : 0, 0);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, x, kLegendY - 4);
        cairo_line_to(cr, x + 18, kLegendY - 4);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        x += 22;
        cairo_text_extents_t extents;
        cairo_text_extents(cr, name.c_str(), &extents);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_move_to(cr, x, kLegendY);
        cairo_show_text(cr, name.c_str());
        x += extents.x_advance + 14;
    }
    return canvas;
}
