/*
 * Picks a sensor type's stretches of dummy and image cells for one channel line at a resolution,
 * halving each stretch at 300 dpi, and sums them for the line's length and its image width.
 */
#include "sim/CSimDummyCells.h"

std::optional<CSimDummyCells> CSimDummyCells::For(int sensorType, int xResolution) {
    if (xResolution != 300 && xResolution != 600) {
        return std::nullopt;
    }
    // At 300 dpi the sensor bins cell pairs: every stretch is half as long.
    const int bin = xResolution == 300 ? 2 : 1;
    std::vector<Stretch> stretches;
    if (sensorType == 2) {
        stretches = {{26, 1702}, {0, 3402}, {54, 0}};  // 5184 cells, 5104 image
    } else if (sensorType == 3) {
        stretches = {{0, 5184}};
    } else {
        stretches = {{22, 1850}, {468, 3254}, {22, 0}};  // 5616 cells, 5104 image
    }
    // Type 0/1 at 300 dpi becomes 11, 925, 234, 1627, 11: 2808 cells, 2552 of them image cells.
    for (Stretch& stretch : stretches) {
        stretch.dummies /= bin;
        stretch.imageCells /= bin;
    }
    return CSimDummyCells(std::move(stretches));
}

int CSimDummyCells::Cells() const {
    int total = 0;
    for (const Stretch& stretch : stretches_) {
        total += stretch.dummies + stretch.imageCells;
    }
    return total;
}

int CSimDummyCells::ImageCells() const {
    int total = 0;
    for (const Stretch& stretch : stretches_) {
        total += stretch.imageCells;
    }
    return total;
}
