/*
 * Builds each side's chip table for a sensor type and horizontal resolution from fixed 600 dpi
 * tables, halving every count at 300 dpi, and sums a side's cells or image cells. The tables can
 * be checked by hand: in the type 2 front, 26+1702, 1728 and 1674+54 are each 1728 cells.
 */
#include "sim/CSimSensorSegments.h"

namespace {

using Chip = CSimSensorSegments::Chip;
using Side = CSimSensorSegments::Side;

// 600 dpi. Type 2: 5184 cells a side, 5104 of them image cells.
constexpr Side kType2Front{Chip{26, 1702, 0, 4}, Chip{0, 1728, 0, 2}, Chip{0, 1674, 54, 5}};
constexpr Side kType2Back{Chip{48, 1680, 0, 0}, Chip{0, 1728, 0, 3}, Chip{0, 1696, 32, 1}};
// Type 3: three full chips of 1728 image cells, no dummies.
constexpr Side kType3Front{Chip{0, 1728, 0, 4}, Chip{0, 1728, 0, 2}, Chip{0, 1728, 0, 5}};
constexpr Side kType3Back{Chip{0, 1728, 0, 0}, Chip{0, 1728, 0, 3}, Chip{0, 1728, 0, 1}};
// Types 0 and 1: 5616 cells a side, 5104 image cells; the middle chip ends in 468 dummies.
constexpr Side kType01Front{Chip{22, 1850, 0, 4}, Chip{0, 1404, 468, 2}, Chip{0, 1850, 22, 5}};
constexpr Side kType01Back{Chip{22, 1850, 0, 0}, Chip{0, 1404, 468, 3}, Chip{0, 1850, 22, 1}};

// Takes the side by value and returns the halved copy, with slots unchanged. Every count in the
// tables is even, so the division is exact: for example, 1702 becomes 851 and 54 becomes 27.
Side Binned(Side side) {
    for (Chip& chip : side) {
        chip.leadingDummies /= 2;
        chip.imageCells /= 2;
        chip.trailingDummies /= 2;
    }
    return side;
}

}  // namespace

// Any type other than 2 or 3, including unknown ones, selects the type 0/1 tables. Only a
// resolution of exactly 300 bins; every other value returns the 600 dpi tables unchanged.
CSimSensorSegments CSimSensorSegments::For(int sensorType, int xResolution) {
    const Side& front = sensorType == 2   ? kType2Front
                        : sensorType == 3 ? kType3Front
                                          : kType01Front;
    const Side& back = sensorType == 2 ? kType2Back : sensorType == 3 ? kType3Back : kType01Back;
    if (xResolution == 300) {
        return CSimSensorSegments(Binned(front), Binned(back));
    }
    return CSimSensorSegments(front, back);
}

// Adds dummies and image cells of all three chips: 5184 for a type 2 side at 600 dpi, 2592 at 300
// dpi.
int CSimSensorSegments::Cells(const Side& side) {
    int total = 0;
    for (const Chip& chip : side) {
        total += chip.Cells();
    }
    return total;
}

// Counts image cells only: 5104 at 600 dpi for types 0, 1 and 2, and 5184 for type 3.
int CSimSensorSegments::ImageCells(const Side& side) {
    int total = 0;
    for (const Chip& chip : side) {
        total += chip.imageCells;
    }
    return total;
}
