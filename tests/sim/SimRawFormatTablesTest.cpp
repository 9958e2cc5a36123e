// The simulated scanner states its raw line formats in tables of its own, and the tool
// decodes with its own: a slip in either table would otherwise cancel out in every scan.
// Here the two statements are held against each other for every format the scanner has.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/CPixelTrim.h"
#include "scan/CRawLineFormat.h"
#include "scan/CSegmentLayout.h"
#include "sim/CSimDummyCells.h"
#include "sim/CSimLineFormat.h"
#include "sim/CSimSensorSegments.h"

namespace {

// Sensor types 0..3, and one the scanner does not know (read as the type 0/1 sensor).
constexpr int kSensorTypes[] = {0, 1, 2, 3, 7};
// The two resolutions the sensors read at, and one that reads as 600 dpi.
constexpr int kResolutions[] = {300, 600, 400};

std::string Name(int sensorType, int resolution) {
    return "type " + std::to_string(sensorType) + " at " + std::to_string(resolution) + " dpi";
}

// true for each image cell of the tool's trimming list, false for each dummy.
std::vector<bool> KeptMask(const CPixelTrim& trim) {
    std::vector<bool> mask;
    for (const CPixelTrim::Run& run : trim.Runs()) {
        mask.insert(mask.end(), static_cast<std::size_t>(run.count), run.keep);
    }
    return mask;
}

std::vector<bool> ImageMask(const CSimDummyCells& cells) {
    std::vector<bool> mask;
    for (const CSimDummyCells::Stretch& stretch : cells.Stretches()) {
        mask.insert(mask.end(), static_cast<std::size_t>(stretch.dummies), false);
        mask.insert(mask.end(), static_cast<std::size_t>(stretch.imageCells), true);
    }
    return mask;
}

}  // namespace

TEST(SimRawFormatTables, SensorChipsMatchTheToolsSegmentLayout) {
    for (const int type : kSensorTypes) {
        for (const int resolution : kResolutions) {
            SCOPED_TRACE(Name(type, resolution));
            const CSimSensorSegments sim = CSimSensorSegments::For(type, resolution);
            const CSegmentLayout tool = CSegmentLayout::For(type, resolution);
            const std::pair<const CSimSensorSegments::Side*, const CSegmentLayout::Side*> sides[] =
                {{&sim.Front(), &tool.Front()}, {&sim.Back(), &tool.Back()}};
            for (const auto& [simSide, toolSide] : sides) {
                for (std::size_t k = 0; k < 3; ++k) {
                    SCOPED_TRACE((simSide == &sim.Front() ? "front chip " : "back chip ") +
                                 std::to_string(k));
                    const CSimSensorSegments::Chip& chip = (*simSide)[k];
                    const tagSEGMENT& segment = (*toolSide)[k];
                    EXPECT_EQ(chip.Cells(), segment.RawLength());
                    EXPECT_EQ(chip.leadingDummies, segment.ValidBegin());
                    EXPECT_EQ(chip.leadingDummies + chip.imageCells, segment.ValidEnd());
                    EXPECT_EQ(chip.slot, segment.order);
                }
                EXPECT_EQ(CSimSensorSegments::Cells(*simSide),
                          CSegmentLayout::RawLength(*toolSide));
                EXPECT_EQ(CSimSensorSegments::ImageCells(*simSide),
                          CSegmentLayout::ValidCount(*toolSide));
            }
        }
    }
}

TEST(SimRawFormatTables, DummyCellsMatchTheToolsTrimming) {
    for (const int type : kSensorTypes) {
        for (const int resolution : kResolutions) {
            SCOPED_TRACE(Name(type, resolution));
            const auto sim = CSimDummyCells::For(type, resolution);
            const auto tool = CPixelTrim::For(type, resolution);
            ASSERT_EQ(sim.has_value(), tool.has_value());
            if (!sim) {
                continue;
            }
            EXPECT_EQ(ImageMask(*sim), KeptMask(*tool));
            EXPECT_EQ(sim->Cells(), tool->RawLength());
            EXPECT_EQ(sim->ImageCells(), tool->KeptLength());
        }
    }
}

// Every line the scanner can send: its sensors' widths (and an odd one) at both resolutions,
// 8, 12 and 16 bits, gray and colour, line and pixel order, simplex and duplex.
TEST(SimRawFormatTables, LineShapesMatchTheToolsForEveryFormat) {
    for (const int type : kSensorTypes) {
        for (const int resolution : {300, 600}) {
            const int sensorWidth =
                CSimSensorSegments::Cells(CSimSensorSegments::For(type, resolution).Front());
            for (const int width : {sensorWidth, 2480, 1001}) {
                for (const int bits : {8, 12, 16}) {
                    for (const int colours : {1, 3}) {
                        for (const int order :
                             {CRawLineFormat::kLineOrder, CRawLineFormat::kPixelOrder}) {
                            for (const bool duplex : {false, true}) {
                                SCOPED_TRACE(Name(type, resolution) + ", width " +
                                             std::to_string(width) + ", " + std::to_string(bits) +
                                             " bits, " + std::to_string(colours) +
                                             " colours, order " + std::to_string(order) +
                                             (duplex ? ", duplex" : ", simplex"));
                                const CSimLineFormat sim(width, duplex, bits, colours,
                                                         order == CRawLineFormat::kPixelOrder);
                                const CRawLineFormat tool(width, duplex, bits, colours, order);
                                EXPECT_EQ(sim.LineBytes(), tool.BytesPerLine());
                                EXPECT_EQ(sim.LineBytes(), CRawLineFormat::BytesPerLine(
                                                               width, duplex, bits, colours));
                                EXPECT_EQ(sim.ChannelSamples(), tool.ChannelSamples());
                                EXPECT_EQ(sim.LineSamples(), tool.LineSamples());
                                EXPECT_EQ(sim.Sides(), tool.Sides());
                                EXPECT_EQ(sim.PixelOrder(), !tool.LineOrder());
                            }
                        }
                    }
                }
            }
        }
    }
}
