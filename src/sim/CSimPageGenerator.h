#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/CMsgBuffer.h"
#include "sim/CSimDokotaiArea.h"
#include "sim/CSimLightModel.h"
#include "sim/CSimLineFormat.h"
#include "sim/SimImaging.h"

// One side's scan window as SET WINDOW delivered it (positions in 1/1200 inch).
struct SimWindowData {
    bool set = false;
    std::uint16_t xResolution = 0;
    std::uint16_t yResolution = 0;
    std::uint32_t left = 0;
    std::int32_t top = 0;  // negative: the window starts before the expected top edge
    std::uint32_t width = 0;
    std::uint32_t length = 0;
    Byte composition = 2;  // 2 gray, 5 colour
    Byte bitsPerPixel = 8;
    Byte order = 0x10;  // 10h line order, 20h pixel order
    bool fullLength = false;
};

// Everything a SCAN needs to know to produce its image data.
struct SimScanJob {
    std::array<SimWindowData, 2> windows;
    bool duplex = false;
    Byte identifier = 0;  // the first window identifier byte of the SCAN
    int sensorType = 0;
    // Analog registers and LED drives per side (front, back) and colour (red, green, blue).
    std::array<std::array<Byte, 3>, 2> gains{};
    std::array<std::array<Byte, 3>, 2> offsets{};
    std::array<std::array<std::uint16_t, 3>, 2> leds{};
    // The opposite LEDs' drives per side (red, green, blue): the lamp across the path that
    // shines through the plate onto the side's sensor.
    std::array<std::array<std::uint16_t, 3>, 2> oppositeLeds{};
    // The sheets the unit has fed (its total count): how far its LEDs have aged.
    std::uint64_t sheetsFed = 0;
    // Filter pairs A (lighting colour) and B (dropout colour) per side, from the filter
    // scan-mode page: they pick the light correction entry of the scan's colour mode.
    std::array<int, 2> filterA{0, 0};
    std::array<int, 2> filterB{0, 0};
    // The light correction table in the adjustment flash area; null or empty: none.
    std::shared_ptr<const CSimDokotaiArea> dokotai;
    bool sheetOverPlate = false;  // a sheet lies over the reference plate
    // Paper path, for documents: registration in dots at 600 dpi, the scale rate
    // (32768 = 100 %), the sensor distance correction and the FB offset.
    int onDots = 0;
    int offDots = 0;
    int fbOffsetDots = 0;
    std::uint16_t scaleRate = 32768;
    std::int32_t sensorCorrection = 0;
    // Which registration position the scan uses (0 left, 1 centre, 2 right), for its own
    // top edge error.
    int position = 1;
    // How cold each side's LEDs are (1 cold, 0 warm), and a number of this scan for the noise.
    std::array<double, 2> ledColdness{0.0, 0.0};
    std::uint64_t scanNumber = 0;
};

// Produces the raw image data of one SCAN line by line, in the format the scanner sends:
// 8-bit lines in the sensor's segment interleaving, 12- and 16-bit lines packed with dummy
// pixels in place. What each pixel sees depends on the window identifier: 255 darkness,
// 254 the reference plate (the backing, or a sheet while one lies over it), 253 the
// reference strip, anything else the chart sheet travelling through the paper path.
class CSimPageGenerator {
public:
    static constexpr std::size_t kNoiseTable = 1u << 16;

    CSimPageGenerator(const SimImaging& imaging, const SimScanJob& job);

    int Lines() const { return lines_; }
    std::size_t LineBytes() const { return format_.LineBytes(); }
    std::size_t PageBytes() const { return LineBytes() * static_cast<std::size_t>(lines_); }
    // Writes line y (LineBytes() bytes). One caller at a time: a line is put together in
    // buffers the generator keeps, as one scan's reads come in turn.
    void Line(int y, Byte* out) const;

    // The line of the front image where the chart's top edge appears; the back shows it
    // BackShift() lines later.
    int TopEdgeLine() const { return topLine_; }
    int BackShift() const { return backShift_; }
    int ValidPixels() const { return valid_; }

private:
    // Surfaces a pixel can see: the backing, the sheet's white, then each printed feature
    // of the side in the chart's order.
    enum Row { kBacking = 0, kSheet = 1, kFirstFeature = 2 };
    // Pixels [from, to) of a side that see one surface on a line.
    struct Run {
        std::size_t from = 0;
        std::size_t to = 0;
        int row = kBacking;
    };
    // The surfaces a side's pixels see on line y, as runs from left to right.
    void RunsOf(int side, int y, std::vector<Run>& runs) const;
    // The surface at paperMm from the sheet's top edge, on the sheet's width.
    int RowOnPaper(int side, double paperMm) const;
    std::uint16_t Scale(int level) const;
    // The light correction of channel c of a side, one gain per pixel; empty for none.
    std::vector<float> Correction(int side, int c) const;
    // The noisy, rounded levels of channel c of a side on line y, one per pixel: shaded to
    // 8 bits for documents that leave the scanner shaded, else scaled to the window's bits.
    template <typename Sample>
    void Samples(int side, int c, int y, const std::vector<Run>& runs, Sample* out) const;
    // Where each value of a raw line comes from, for the line's layout.
    void PlanLineLayout();

    SimImaging imaging_;
    SimScanJob job_;
    CSimLineFormat format_;
    int width_ = 0;
    int valid_ = 0;
    int samples_ = 1;
    int sides_ = 1;
    int lines_ = 0;
    bool document_ = false;
    int topLine_ = 0;
    int backShift_ = 0;
    double linesPerMm_ = 0;  // image lines per millimetre of paper
    // Per pixel: how far (mm on paper) skew moves its top edge; and the stretches of pixels
    // [first, second) on the sheet's width.
    std::vector<double> skewMm_;
    std::vector<std::pair<std::size_t, std::size_t>> onSheet_;
    // Per side, where on the paper (mm from the top edge) the surface changes: the sheet's
    // ends and each feature's, sorted.
    std::vector<double> edgesMm_[2];
    // levels_[side][channel], 12-bit before noise: a plane of one level per pixel for each
    // surface, one plane after the other.
    std::vector<float> levels_[2][3];
    // 8-bit document scans leave the scanner shaded: per side, channel and pixel the dark
    // level subtracted and the factor that turns the rest into 8 bits (with the light
    // correction of the adjustment flash area, when it holds one for the scan).
    bool shaded_ = false;
    std::vector<float> shadingBlack_[2][3];
    std::vector<float> shadingFactor_[2][3];
    // Read noise per side: the scan's table of normal deviates times the side's read noise,
    // in the order a line steps through the table, so that a line reads one stretch of it
    // (the table's start repeats at its end for the stretches that wrap).
    std::vector<float> noise_[2];
    std::uint16_t dummy_[2] = {0, 0};
    // The raw line (bytes of 8-bit lines, samples before packing otherwise) as copies from
    // the line's samples: value i of a copy goes to position to + i x stride_ of the line,
    // from sample from + i x step. The sensor reads long stretches of pixels in order, so a
    // few copies make a line.
    struct Copy {
        std::size_t to = 0;
        std::size_t from = 0;
        std::ptrdiff_t step = 0;
        std::size_t count = 0;
    };
    // The copies that fill a line whose position i takes sample layout[i].
    static std::vector<Copy> CopiesOf(const std::vector<std::uint32_t>& layout, std::size_t stride);
    template <std::size_t stride, typename Value>
    static void FillCopies(const std::vector<Copy>& copies, const Value* samples, Value* line);
    std::vector<Copy> copies_;
    std::size_t stride_ = 1;
    // Per line, reused: one generator serves one scan's reads in turn.
    mutable std::vector<Run> runs_;
    mutable std::vector<Byte> bytes_;
    mutable std::vector<std::uint16_t> values_;
    mutable std::vector<std::uint16_t> packing_;
};
