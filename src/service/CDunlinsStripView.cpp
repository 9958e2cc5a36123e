/*
 * Builds the graph series and the front and back statistics of one strip. Gray strips split into
 * front and back halves in line order or are deinterleaved in two in pixel order. Colour strips
 * become three channels, each split into halves in line order.
 */
#include "service/CDunlinsStripView.h"

#include <cstdio>

namespace {

// Any other data order is taken as pixel order.
constexpr int kStripLineOrder = 16;

}  // namespace

std::string CDunlinsStripView::Statistics(const char* prefix, const CSumBuf& part) {
    char text[96];
    std::snprintf(text, sizeof text, "%s : Max = %3d, Min = %3d, Avg = %3d", prefix,
                  static_cast<int>(part.Maximum()), static_cast<int>(part.Minimum()),
                  static_cast<int>(part.MeanOfAll()));
    return text;
}

CDunlinsStripView CDunlinsStripView::FromStrip(const CSumBuf& strip, int samplesPerPixel,
                                               int dataOrder) {
    CDunlinsStripView view;
    if (strip.Empty()) {
        return view;
    }
    const bool lineOrder = dataOrder == kStripLineOrder;
    // Every sample count other than 3 is shown as gray.
    if (samplesPerPixel != 3) {
        CSumBuf front, back;
        if (lineOrder) {
            strip.SplitHalves(front, back);
            // In line order the strip already runs front then back, so the graph shows it
            // unchanged.
            view.series.push_back(strip);
        } else {
            strip.DeinterleaveTwo(front, back);
            // In pixel order the front is followed by the back, so the graph reads the same as in
            // line order.
            CSumBuf shown = front;
            shown.Concatenate(back);
            view.series.push_back(shown);
        }
        view.frontText = Statistics("F", front);
        view.backText = Statistics("B", back);
        return view;
    }

    CSumBuf channels[3];
    if (lineOrder) {
        strip.SplitThirds(channels[0], channels[1], channels[2]);
    } else {
        strip.DeinterleaveThree(channels[0], channels[1], channels[2]);
    }
    static constexpr const char* kNames[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        // In pixel order a channel is not split, so its front and back lines show the same
        // statistics.
        CSumBuf front = channels[c], back = channels[c];
        if (lineOrder) {
            channels[c].SplitHalves(front, back);
        }
        // Each channel gets its own line, with no newline before the first.
        const char* separator = c == 0 ? "" : "\n";
        view.frontText += separator + Statistics(kNames[c], front);
        view.backText += separator + Statistics(kNames[c], back);
        view.series.push_back(channels[c]);
    }
    return view;
}
