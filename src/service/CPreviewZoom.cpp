/*
 * Maps a zoom step to a scale and sizes the scroll bars for it.
 */
#include "service/CPreviewZoom.h"

#include <algorithm>
#include <cmath>

double CPreviewZoom::Scale(int imageWidth, int imageHeight, int viewWidth, int viewHeight,
                           int step) {
    if (imageWidth <= 0 || imageHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) {
        return 1.0;
    }
    const double fit = std::min(double(viewWidth) / imageWidth, double(viewHeight) / imageHeight);
    const double full = std::max(fit, 1.0);
    const int s = std::clamp(step, 0, kMaxStep);
    // For an image of 2000 x 1000 in a view of 500 x 500, fit is 0.25, and step 5 gives 0.625. An
    // image of 100 x 100 has fit 5, and every step then gives 5.
    return fit + (full - fit) * s / kMaxStep;
}

int CPreviewZoom::Scaled(int imageExtent, double scale) {
    if (imageExtent <= 0) {
        return 0;
    }
    return std::max(1, static_cast<int>(std::lround(imageExtent * scale)));
}

int CPreviewZoom::Range(int scaledExtent, int viewExtent) {
    return std::max(0, scaledExtent - std::max(viewExtent, 0));
}

int CPreviewZoom::PageStep(int range) {
    return std::max(1, range / 10);
}

int CPreviewZoom::Carry(int value, int oldRange, int newRange) {
    if (oldRange <= 0 || newRange <= 0) {
        return 0;
    }
    const double at = std::clamp(double(value) / oldRange, 0.0, 1.0);
    // For example, position 50 of a range of 100 becomes 150 of 300.
    return static_cast<int>(std::lround(at * newRange));
}
