#pragma once

#include <optional>
#include <vector>

// Where the simulated scanner puts the sensor's dummy cells in the 12- and 16-bit lines of
// reference reads: one side's channel line, from its start, as stretches of dummy cells
// each followed by a stretch of image cells. Only 300 and 600 dpi are read this way. These
// are the scanner's own tables, kept apart from the host's trimming so that a slip in
// either shows up as a mismatch.
class CSimDummyCells {
public:
    struct Stretch {
        int dummies;
        int imageCells;
    };

    // The sensor of a type (2, 3; every other type is the type 0/1 sensor) at 300 or 600
    // dpi; none at any other resolution.
    static std::optional<CSimDummyCells> For(int sensorType, int xResolution);

    const std::vector<Stretch>& Stretches() const { return stretches_; }
    // Cells of one side's channel line, and the image cells among them.
    int Cells() const;
    int ImageCells() const;

    // One side's channel line: the image samples taken in order from `image`, dummy cells
    // reading `dummy`.
    template <typename T>
    void Fill(const T* image, T dummy, T* line) const {
        for (const Stretch& stretch : stretches_) {
            for (int i = 0; i < stretch.dummies; ++i) *line++ = dummy;
            for (int i = 0; i < stretch.imageCells; ++i) *line++ = *image++;
        }
    }

private:
    explicit CSimDummyCells(std::vector<Stretch> stretches) : stretches_(std::move(stretches)) {}

    std::vector<Stretch> stretches_;
};
