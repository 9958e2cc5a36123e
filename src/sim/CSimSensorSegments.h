#pragma once

#include <array>

// How the simulated scanner's contact image sensors read a line out for 8-bit page data.
// Each side's sensor is three chips side by side; a chip reads out its dummy cells before
// its image cells, then any dummy cells after them, and puts one sample per readout step
// into a fixed slot of every sample group the scanner sends (six slots in duplex, the front
// chips' three in simplex). These are the scanner's own tables, kept apart from the host's
// decoding so that a slip in either shows up as a mismatch.
class CSimSensorSegments {
public:
    struct Chip {
        int leadingDummies;
        int imageCells;
        int trailingDummies;
        int slot;  // 0..5, the chip's place in a duplex sample group

        int Cells() const { return leadingDummies + imageCells + trailingDummies; }
    };
    // Chips in spatial order from the start of the line (for the back: of the back sensor,
    // which sees the page mirrored).
    using Side = std::array<Chip, 3>;

    // The sensor of a type (2, 3; every other type is the type 0/1 sensor). At 300 dpi the
    // sensor bins cell pairs, so every count is half the 600 dpi one; other resolutions read
    // as 600 dpi.
    static CSimSensorSegments For(int sensorType, int xResolution);

    const Side& Front() const { return front_; }
    const Side& Back() const { return back_; }

    static int Cells(const Side& side);
    static int ImageCells(const Side& side);

private:
    CSimSensorSegments(const Side& front, const Side& back) : front_(front), back_(back) {}

    Side front_;
    Side back_;
};
