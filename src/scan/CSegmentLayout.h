#pragma once

#include <array>

// One of the three segments a sensor side delivers its line in. A segment is two parts,
// each either image pixels or dummy pixels; `order` is the segment's slot (0..5) in every
// interleaved sample group the scanner sends.
struct tagSEGMENT {
    int firstValid;
    int firstCount;
    int secondValid;
    int secondCount;
    int order;

    int RawLength() const { return firstCount + secondCount; }
    // Sample index range [ValidBegin, ValidEnd) of the image pixels within the segment: the
    // first part when it is valid, else the second part when that is valid, else nothing.
    int ValidBegin() const { return firstValid == 1 ? 0 : firstCount; }
    int ValidEnd() const {
        if (firstValid == 1) {
            return firstCount;
        }
        return secondValid == 1 ? firstCount + secondCount : firstCount;
    }
    int ValidCount() const { return ValidEnd() - ValidBegin(); }
};

// The segment layout of a sensor type: the three front and three back segments, each in
// spatial order from the start of the line.
class CSegmentLayout {
public:
    static constexpr int kSegmentsPerSide = 3;
    using Side = std::array<tagSEGMENT, kSegmentsPerSide>;

    // The layout for a sensor type (0..3; anything but 2 and 3 is the type 0/1 sensor). At
    // 300 dpi every count is halved; every other resolution uses the 600 dpi layout.
    static CSegmentLayout For(int sensorType, int xResolution);

    const Side& Front() const { return front_; }
    const Side& Back() const { return back_; }

    static int RawLength(const Side& side);
    static int ValidCount(const Side& side);

private:
    CSegmentLayout(const Side& front, const Side& back) : front_(front), back_(back) {}

    Side front_;
    Side back_;
};
