#pragma once

// How the preview of a scanned sheet fits its view: the zoom slider's steps run from the
// whole sheet in view (step 0) to one image pixel per screen pixel (the last step), and the
// scroll bars reach the parts of the scaled sheet beyond the view.
struct CPreviewZoom {
    static constexpr int kMaxStep = 10;

    // Screen pixels per image pixel at a zoom step (clamped to 0..kMaxStep). A sheet
    // smaller than the view is never blown up past its fitting size.
    static double Scale(int imageWidth, int imageHeight, int viewWidth, int viewHeight, int step);
    // The scaled extent of an image side, at least 1 pixel for an image that has pixels.
    static int Scaled(int imageExtent, double scale);
    // A scroll bar's maximum: how far the scaled image reaches past the view; 0 when it
    // fits.
    static int Range(int scaledExtent, int viewExtent);
    // One tenth of the range, at least 1.
    static int PageStep(int range);
    // A scroll position carried over to a new range, keeping the same part of the sheet
    // at the view's edge in proportion.
    static int Carry(int value, int oldRange, int newRange);
};
