/*
 * Draws a titled chart of horizontal bars onto a new canvas. The height grows with the number of
 * bars. Each row has a grey track, a coloured fill proportional to value/full, an outline, and
 * texts on the left and right. An empty list gives a one-row chart that reads "none".
 */
#include "draw/CBarChart.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kBarRowHeight = 24;
constexpr double kBarTop = 34;
constexpr double kBarLabelWidth = 140;
constexpr double kBarTextWidth = 210;

}  // namespace

CCanvas CBarChart::Draw(const std::string& title, const std::vector<Bar>& bars, int width) {
    // At least one row is kept so that an empty list still has room for "none". With 3 bars, the
    // height is 34 + 3×24 + 10 = 116.
    const int rows = std::max<int>(1, static_cast<int>(bars.size()));
    CCanvas canvas(width, static_cast<int>(kBarTop + rows * kBarRowHeight + 10));
    cairo_t* cr = canvas.Cairo();
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 15);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_move_to(cr, 8, 22);
    cairo_show_text(cr, title.c_str());

    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    if (bars.empty()) {
        cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
        cairo_move_to(cr, 8, kBarTop + 16);
        cairo_show_text(cr, "none");
        return canvas;
    }
    const double barLeft = kBarLabelWidth;
    // At the default width of 720, the bar is 720 − 140 − 210 = 370 wide. It is never narrower
    // than 40, even if the right text then runs past the edge.
    const double barWidth = std::max(40.0, width - kBarLabelWidth - kBarTextWidth);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const Bar& bar = bars[i];
        const double y = kBarTop + i * kBarRowHeight;
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_move_to(cr, 8, y + 16);
        cairo_show_text(cr, bar.label.c_str());

        cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
        cairo_rectangle(cr, barLeft, y + 4, barWidth, kBarRowHeight - 8);
        cairo_fill(cr);
        // Value 30 against full 120 gives 0.25. A non-positive full, or a NaN or infinite value,
        // gives 0. The clamp keeps a negative or overfull value inside the track.
        double share = bar.full > 0 && std::isfinite(bar.value) ? bar.value / bar.full : 0.0;
        share = std::clamp(share, 0.0, 1.0);
        cairo_set_source_rgb(cr, bar.colour.red, bar.colour.green, bar.colour.blue);
        cairo_rectangle(cr, barLeft, y + 4, barWidth * share, kBarRowHeight - 8);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
        cairo_set_line_width(cr, 1);
        // The half-pixel offset puts the 1-pixel outline on pixel centres, so it is drawn crisp
        // rather than smeared over two pixels.
        cairo_rectangle(cr, barLeft + 0.5, y + 4.5, barWidth - 1, kBarRowHeight - 9);
        cairo_stroke(cr);

        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_move_to(cr, barLeft + barWidth + 10, y + 16);
        cairo_show_text(cr, bar.text.c_str());
    }
    return canvas;
}
