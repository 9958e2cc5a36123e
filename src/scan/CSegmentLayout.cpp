/*
 * Picks the fixed front and back segment tables for a sensor type, halving every count at 300 dpi,
 * and sums raw or valid sample counts over one side's three segments.
 */
#include "scan/CSegmentLayout.h"

namespace {

constexpr CSegmentLayout::Side kType2Front{
    {{0, 26, 1, 1702, 4}, {1, 1728, 0, 0, 2}, {1, 1674, 0, 54, 5}}};
constexpr CSegmentLayout::Side kType2Back{
    {{0, 48, 1, 1680, 0}, {1, 1728, 0, 0, 3}, {1, 1696, 0, 32, 1}}};
constexpr CSegmentLayout::Side kType3Front{
    {{0, 0, 1, 1728, 4}, {1, 1728, 0, 0, 2}, {1, 1728, 0, 0, 5}}};
constexpr CSegmentLayout::Side kType3Back{
    {{0, 0, 1, 1728, 0}, {1, 1728, 0, 0, 3}, {1, 1728, 0, 0, 1}}};
constexpr CSegmentLayout::Side kType01Front{
    {{0, 22, 1, 1850, 4}, {1, 1404, 0, 468, 2}, {1, 1850, 0, 22, 5}}};
constexpr CSegmentLayout::Side kType01Back{
    {{0, 22, 1, 1850, 0}, {1, 1404, 0, 468, 3}, {1, 1850, 0, 22, 1}}};

// Takes the side by value and returns the halved copy, so the constant tables stay untouched; for
// example {0, 26, 1, 1702, 4} becomes {0, 13, 1, 851, 4}.
CSegmentLayout::Side Halved(CSegmentLayout::Side side) {
    for (tagSEGMENT& segment : side) {
        segment.firstCount /= 2;
        segment.secondCount /= 2;
    }
    return side;
}

}  // namespace

CSegmentLayout CSegmentLayout::For(int sensorType, int xResolution) {
    Side front = kType01Front;
    Side back = kType01Back;
    if (sensorType == 2) {
        front = kType2Front;
        back = kType2Back;
    } else if (sensorType == 3) {
        front = kType3Front;
        back = kType3Back;
    }
    if (xResolution == 300) {
        return CSegmentLayout(Halved(front), Halved(back));
    }
    return CSegmentLayout(front, back);
}

// For the type 2 front at 600 dpi this gives 1728 + 1728 + 1728 = 5184 raw samples, of which
// ValidCount keeps 1702 + 1728 + 1674 = 5104.
int CSegmentLayout::RawLength(const Side& side) {
    int total = 0;
    for (const tagSEGMENT& segment : side) {
        total += segment.RawLength();
    }
    return total;
}

int CSegmentLayout::ValidCount(const Side& side) {
    int total = 0;
    for (const tagSEGMENT& segment : side) {
        total += segment.ValidCount();
    }
    return total;
}
