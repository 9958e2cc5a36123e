#include "service/CGraphGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

CGraphGeometry Area(int width, int height) {
    CGraphGeometry geometry;
    geometry.SetClientSize(width, height);
    return geometry;
}

CSumBuf Series(std::vector<std::uint32_t> values) {
    CSumBuf series;
    series.Values() = std::move(values);
    series.SetCount(1);
    return series;
}

TEST(CGraphGeometry, GridLinesDivideTheWidthInIntegerSteps) {
    struct Case {
        int width;
        int divisions;
        std::vector<int> x;
    };
    const Case cases[] = {
        {200, 2, {100}}, {201, 2, {100}}, {10, 3, {3, 6}},
        {100, 1, {}},    {100, 0, {}},    {100, -4, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Area(c.width, 50).GridX(c.divisions), c.x) << c.width << " / " << c.divisions;
    }
    // The default of 100 divisions on a narrower area puts lines on the same x more than once.
    const std::vector<int> dense = Area(50, 50).GridX(100);
    ASSERT_EQ(dense.size(), 99u);
    EXPECT_EQ(dense.front(), 0);
    EXPECT_EQ(dense.back(), 49);
}

TEST(CGraphGeometry, FullScaleIsJustAboveTheTopAndZeroOnTheBottomRow) {
    const CGraphGeometry area = Area(4, 100);
    const auto y = area.SeriesY(Series({4096, 0, 2048, 4095}), CSumBuf::ShrinkMode::kFirst, 4096);
    EXPECT_EQ(y, (std::vector<int>{-1, 99, 49, 0}));
    // Values beyond full scale (an unaveraged sum, say) stay above the area instead of
    // wrapping around into it.
    const auto beyond =
        area.SeriesY(Series({0xFFFFFFFFu, 5000, 100000}), CSumBuf::ShrinkMode::kFirst, 4096);
    ASSERT_EQ(beyond.size(), 4u);
    for (int value : beyond) {
        EXPECT_EQ(value, -1);
    }
}

TEST(CGraphGeometry, TheSeriesIsResampledToTheWidthWithTheGivenMode) {
    const CGraphGeometry area = Area(2, 11);
    const CSumBuf series = Series({0, 10, 4, 6});
    struct Case {
        CSumBuf::ShrinkMode mode;
        std::vector<int> y;
    };
    const Case cases[] = {
        {CSumBuf::ShrinkMode::kFirst, {10, 6}},          {CSumBuf::ShrinkMode::kAverage, {5, 5}},
        {CSumBuf::ShrinkMode::kMaximum, {0, 4}},         {CSumBuf::ShrinkMode::kMinimum, {10, 6}},
        {CSumBuf::ShrinkMode::kAlternateMaxMin, {0, 6}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(area.SeriesY(series, c.mode, 11), c.y) << static_cast<int>(c.mode);
    }
    // A short series is stretched over the width.
    EXPECT_EQ(Area(4, 11).SeriesY(Series({0, 11}), CSumBuf::ShrinkMode::kFirst, 11),
              (std::vector<int>{10, 10, -1, -1}));
}

TEST(CGraphGeometry, NothingToDrawWithoutFullScaleDataOrArea) {
    const CSumBuf series = Series({1, 2, 3});
    EXPECT_TRUE(Area(10, 10).SeriesY(series, CSumBuf::ShrinkMode::kFirst, 0).empty());
    EXPECT_TRUE(Area(10, 10).SeriesY(series, CSumBuf::ShrinkMode::kFirst, -5).empty());
    EXPECT_TRUE(Area(10, 10).SeriesY(CSumBuf(), CSumBuf::ShrinkMode::kFirst, 4096).empty());
    EXPECT_TRUE(Area(0, 10).SeriesY(series, CSumBuf::ShrinkMode::kFirst, 4096).empty());
    EXPECT_TRUE(Area(10, 0).SeriesY(series, CSumBuf::ShrinkMode::kFirst, 4096).empty());
}

// A 400-pixel graph over 2000 samples with a 500-sample marker: 100 pixels wide.
class GraphMarker : public testing::Test {
protected:
    void SetUp() override {
        geometry.SetClientSize(400, 100);
        geometry.SetSpan(2000);
        geometry.SetMarker(500, 1000);
    }
    CGraphGeometry geometry;
};

TEST_F(GraphMarker, PixelValuesFollowTheSamples) {
    EXPECT_EQ(geometry.MarkerWidthPixels(), 100);
    EXPECT_EQ(geometry.MarkerPositionPixels(), 200);
    EXPECT_EQ(geometry.MarkerMaxPositionPixels(), 350);
    EXPECT_EQ(geometry.MarkerRectangle().left, 150);
    EXPECT_EQ(geometry.MarkerRectangle().right, 250);
    // A new width of the area moves the pixels, not the samples.
    geometry.SetClientSize(800, 100);
    EXPECT_EQ(geometry.MarkerWidthPixels(), 200);
    EXPECT_EQ(geometry.MarkerPositionPixels(), 400);
    EXPECT_EQ(geometry.MarkerPositionSamples(), 1000);
}

TEST_F(GraphMarker, TheMouseMovesTheMarkerWithinItsLimits) {
    struct Case {
        int mouseX;
        int position;
        int left;
        int samples;
    };
    const Case cases[] = {
        {10, 50, 0, 250},   // left of half the width: the left edge stays at 0
        {-30, 50, 0, 250},  // the mouse captured outside the window
        {50, 50, 0, 250},      {123, 123, 73, 615},
        {380, 350, 300, 1750},  // the right edge stays at the right border
    };
    for (const Case& c : cases) {
        geometry.MoveMarkerTo(c.mouseX);
        geometry.TakeMarkerPositionFromPixels();
        EXPECT_EQ(geometry.MarkerPositionPixels(), c.position) << c.mouseX;
        EXPECT_EQ(geometry.MarkerRectangle().left, c.left) << c.mouseX;
        EXPECT_EQ(geometry.MarkerPositionSamples(), c.samples) << c.mouseX;
    }
}

TEST_F(GraphMarker, PositionReadBackIsAtLeastHalfTheMarkerWidth) {
    geometry.SetMarker(500, 0);
    EXPECT_EQ(geometry.MarkerPositionPixels(), 0);
    geometry.TakeMarkerPositionFromPixels();
    EXPECT_EQ(geometry.MarkerPositionSamples(), 250);
}

TEST_F(GraphMarker, CentreMarkWhereTheSpanCentreFallsInTheMarkerWindow) {
    struct Case {
        int width;
        int position;
        std::optional<int> x;
    };
    const Case cases[] = {
        {500, 1000, 200},  // centre at the marker position: the middle of the graph
        {500, 800, 360},   // (250 + 1000 - 800) * 400 / 500
        {500, 500, 600},   // at the window's far end
        {500, 499, std::nullopt}, {500, 1001, std::nullopt},
        {0, 1000, std::nullopt},  // no marker width: no window to place the mark in
    };
    for (const Case& c : cases) {
        geometry.SetMarker(c.width, c.position);
        EXPECT_EQ(geometry.CentreMarkX(), c.x) << c.width << " " << c.position;
    }
}

TEST(CGraphGeometry, AMarkerWithoutSpanOrAreaStaysAtZeroInsteadOfDividingByZero) {
    CGraphGeometry geometry;
    geometry.SetMarker(100, 50);
    EXPECT_EQ(geometry.MarkerWidthPixels(), 0);
    EXPECT_EQ(geometry.MarkerPositionPixels(), 0);
    geometry.TakeMarkerPositionFromPixels();
    EXPECT_EQ(geometry.MarkerPositionSamples(), 50);
    geometry.SetClientSize(300, 100);
    EXPECT_EQ(geometry.MarkerPositionPixels(), 0);
    geometry.MoveMarkerTo(120);
    EXPECT_EQ(geometry.MarkerPositionPixels(), 120);
}

}  // namespace
