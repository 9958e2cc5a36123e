#pragma once

#include <optional>
#include <vector>

#include "Scanner/adjust/CSumBuf.h"

// Where the line graph's pixels fall, in the integer arithmetic the graph draws with: grid
// lines, the points of a series, the marker and the centre mark, for a client area of
// width x height pixels. The marker is kept both in samples (what the owner sets and reads)
// and in pixels (what the mouse moves); each side is derived from the other at the moments
// the graph says.
class CGraphGeometry {
public:
    struct MarkerEdges {
        int left = 0;
        int right = 0;
    };

    void SetClientSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Samples the whole width stands for; 0 (not set) leaves the marker at pixel 0.
    void SetSpan(int samples);
    int Span() const { return span_; }

    // x of the vertical grid lines that divide the width into `divisions` equal parts.
    std::vector<int> GridX(int divisions) const;

    // y of each of the Width() columns of the series resampled to the width, with full scale
    // at y = -1 and 0 at the bottom row. Points far above the area are kept at y = -1, which
    // draws the same. Empty when there is nothing to draw: full scale not set, an empty
    // series or an empty area.
    std::vector<int> SeriesY(const CSumBuf& series, CSumBuf::ShrinkMode mode, int fullScale) const;

    // The owner's marker in samples; its pixel values follow at once.
    void SetMarker(int widthSamples, int positionSamples);
    int MarkerWidthSamples() const { return markerWidth_; }
    int MarkerPositionSamples() const { return markerPosition_; }
    int MarkerWidthPixels() const { return markerWidthPx_; }
    int MarkerPositionPixels() const { return markerPositionPx_; }
    int MarkerMaxPositionPixels() const { return markerMaxPx_; }

    // The mouse at x moves the marker's centre there, with the whole marker kept inside.
    void MoveMarkerTo(int x);
    // The marker rectangle's left and right edges in pixels (it spans the full height).
    MarkerEdges MarkerRectangle() const;
    // After the marker is drawn the owner reads its position back in samples.
    void TakeMarkerPositionFromPixels();

    // x of the centre-of-span mark inside the marker window, when the centre lies in it.
    std::optional<int> CentreMarkX() const;

private:
    void DeriveMarkerPixels();

    int width_ = 0;
    int height_ = 0;
    int span_ = 0;
    int markerWidth_ = 0;
    int markerPosition_ = 0;
    int markerWidthPx_ = 0;
    int markerPositionPx_ = 0;
    int markerMaxPx_ = 0;
};
