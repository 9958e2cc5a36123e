#include "service/CGraphGeometry.h"

#include <algorithm>
#include <cstdint>

namespace {

// w * a / b without overflowing on large sample counts; b must not be 0.
int ScaleLength(int w, int a, int b) {
    return static_cast<int>(static_cast<std::int64_t>(w) * a / b);
}

}  // namespace

void CGraphGeometry::SetClientSize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    DeriveMarkerPixels();
}

void CGraphGeometry::SetSpan(int samples) {
    span_ = samples;
    DeriveMarkerPixels();
}

std::vector<int> CGraphGeometry::GridX(int divisions) const {
    std::vector<int> x;
    for (int i = 1; i < divisions; ++i) {
        x.push_back(ScaleLength(i, width_, divisions));
    }
    return x;
}

std::vector<int> CGraphGeometry::SeriesY(const CSumBuf& series, CSumBuf::ShrinkMode mode,
                                         int fullScale) const {
    if (fullScale <= 0 || series.Empty() || width_ == 0 || height_ == 0) {
        return {};
    }
    CSumBuf columns = series;
    columns.Resample(static_cast<std::size_t>(width_), mode);
    std::vector<int> y(static_cast<std::size_t>(width_));
    const auto h = static_cast<std::uint64_t>(height_);
    for (std::size_t i = 0; i < y.size(); ++i) {
        // Unsigned, as the samples are; in 64 bits so that a large sum cannot wrap to a
        // small value and land inside the area.
        const std::uint64_t scaled = columns[i] * h / static_cast<std::uint64_t>(fullScale);
        y[i] = scaled > h ? -1 : height_ - static_cast<int>(scaled) - 1;
    }
    return y;
}

void CGraphGeometry::SetMarker(int widthSamples, int positionSamples) {
    markerWidth_ = widthSamples;
    markerPosition_ = positionSamples;
    DeriveMarkerPixels();
}

void CGraphGeometry::DeriveMarkerPixels() {
    // Without a span the samples have no place on the width yet.
    if (span_ <= 0) {
        markerWidthPx_ = 0;
        markerPositionPx_ = 0;
    } else {
        markerWidthPx_ = ScaleLength(width_, markerWidth_, span_);
        markerPositionPx_ = ScaleLength(width_, markerPosition_, span_);
    }
    markerMaxPx_ = width_ - markerWidthPx_ / 2;
}

void CGraphGeometry::MoveMarkerTo(int x) {
    // The left limit wins when the marker is wider than the area.
    markerPositionPx_ = std::max(markerWidthPx_ / 2, std::min(x, markerMaxPx_));
}

CGraphGeometry::MarkerEdges CGraphGeometry::MarkerRectangle() const {
    return {markerPositionPx_ - markerWidthPx_ / 2, markerPositionPx_ + markerWidthPx_ / 2};
}

void CGraphGeometry::TakeMarkerPositionFromPixels() {
    if (width_ == 0) {
        return;
    }
    markerPosition_ = std::max(markerWidth_ / 2, ScaleLength(span_, markerPositionPx_, width_));
}

std::optional<int> CGraphGeometry::CentreMarkX() const {
    if (markerWidth_ <= 0) {
        return std::nullopt;
    }
    const int centre = span_ / 2;
    if (markerPosition_ > centre || markerWidth_ + markerPosition_ < centre) {
        return std::nullopt;
    }
    return ScaleLength(markerWidth_ / 2 + centre - markerPosition_, width_, markerWidth_);
}
