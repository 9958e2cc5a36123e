#include "service/CPreviewZoom.h"

#include <gtest/gtest.h>

namespace {

TEST(PreviewZoom, StepZeroFitsTheSheetAndTheLastShowsEveryPixel) {
    // An A4 page at 300 dpi in a 340 x 440 view: the height decides.
    const double fit = 440.0 / 3507;
    EXPECT_DOUBLE_EQ(CPreviewZoom::Scale(2480, 3507, 340, 440, 0), fit);
    EXPECT_DOUBLE_EQ(CPreviewZoom::Scale(2480, 3507, 340, 440, 10), 1.0);
    EXPECT_DOUBLE_EQ(CPreviewZoom::Scale(2480, 3507, 340, 440, 5), fit + (1 - fit) / 2);
    EXPECT_DOUBLE_EQ(CPreviewZoom::Scale(2480, 3507, 340, 440, 99), 1.0);
    EXPECT_DOUBLE_EQ(CPreviewZoom::Scale(2480, 3507, 340, 440, -3), fit);
    // A picture smaller than the view is never blown up past its fitting size.
    EXPECT_DOUBLE_EQ(CPreviewZoom::Scale(100, 50, 400, 400, 10), 4.0);
    // Nothing to show: no division by zero.
    EXPECT_DOUBLE_EQ(CPreviewZoom::Scale(0, 0, 340, 440, 3), 1.0);
    EXPECT_DOUBLE_EQ(CPreviewZoom::Scale(2480, 3507, 0, 0, 3), 1.0);
}

TEST(PreviewZoom, ScrollRangesPageStepsAndCarriedPositions) {
    EXPECT_EQ(CPreviewZoom::Range(2480, 340), 2140);
    EXPECT_EQ(CPreviewZoom::Range(300, 340), 0);
    EXPECT_EQ(CPreviewZoom::PageStep(2140), 214);
    EXPECT_EQ(CPreviewZoom::PageStep(0), 1);
    EXPECT_EQ(CPreviewZoom::PageStep(7), 1);
    EXPECT_EQ(CPreviewZoom::Scaled(3507, 440.0 / 3507), 440);
    EXPECT_EQ(CPreviewZoom::Scaled(10, 0.001), 1);
    EXPECT_EQ(CPreviewZoom::Scaled(0, 2.0), 0);
    // Halfway stays halfway when the range changes with the zoom.
    EXPECT_EQ(CPreviewZoom::Carry(500, 1000, 3000), 1500);
    EXPECT_EQ(CPreviewZoom::Carry(500, 0, 3000), 0);
    EXPECT_EQ(CPreviewZoom::Carry(500, 1000, 0), 0);
    EXPECT_EQ(CPreviewZoom::Carry(2000, 1000, 300), 300);
}

}  // namespace
