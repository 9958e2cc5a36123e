/*
 * Checks the decoding of raw scanner lines against separate descriptions of the sensor.
 * CSegmentLayout gives each side's segments with their dummy and valid runs, CLineDeinterleaver
 * uses it to put 8-bit interleaved samples back in spatial order, CRawLineFormat sizes and unpacks
 * lines, and CPixelTrim removes dummy pixels by resolution. The round-trip tests pack lines with
 * the simulator's own tables and packer, then decode them with the scanning classes, so any
 * disagreement between the two descriptions shows as changed pixels.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "scan/CLineDeinterleaver.h"
#include "scan/CPixelTrim.h"
#include "scan/CRawLineFormat.h"
#include "scan/CSegmentLayout.h"
#include "sim/CRawLinePacker.h"
#include "sim/CSimDummyCells.h"
#include "sim/CSimLineFormat.h"
#include "sim/CSimSensorSegments.h"

namespace {

// Seeded, so every case and every rerun sees the same bytes.
std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

std::vector<std::uint16_t> RandomSamples(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint16_t> samples(count);
    for (auto& s : samples) {
        // Masked to 12 bits so each value fits the packed 12-bit format and survives a round trip
        // unchanged.
        s = static_cast<std::uint16_t>(random() & 0x0FFF);
    }
    return samples;
}

}  // namespace

TEST(SegmentLayoutTest, SideLengthsAndHalvingAt300Dpi) {
    const CSegmentLayout type01 = CSegmentLayout::For(0, 600);
    // For type 0 at 600 dpi each side has 5616 raw cells, of which 5104 carry image data.
    EXPECT_EQ(CSegmentLayout::RawLength(type01.Front()), 5616);
    EXPECT_EQ(CSegmentLayout::ValidCount(type01.Front()), 5104);
    EXPECT_EQ(CSegmentLayout::RawLength(type01.Back()), 5616);

    const CSegmentLayout half = CSegmentLayout::For(1, 300);
    // Each row is firstValid, firstCount, secondValid, secondCount, order: 11 + 925 + 702 + 234 +
    // 925 + 11 = 2808 raw cells with 925 + 702 + 925 = 2552 valid, half of the 5616 and 5104
    // counted at 600 dpi.
    const int expected[3][5] = {{0, 11, 1, 925, 4}, {1, 702, 0, 234, 2}, {1, 925, 0, 11, 5}};
    for (int k = 0; k < 3; ++k) {
        const tagSEGMENT& s = half.Front()[static_cast<std::size_t>(k)];
        EXPECT_EQ(
            (std::vector<int>{s.firstValid, s.firstCount, s.secondValid, s.secondCount, s.order}),
            (std::vector<int>(expected[k], expected[k] + 5)))
            << "segment " << k;
    }
    // Resolutions other than 300 keep the 600 dpi counts; unknown types use the 0/1 sensor.
    EXPECT_EQ(CSegmentLayout::RawLength(CSegmentLayout::For(7, 400).Front()), 5616);
    EXPECT_EQ(CSegmentLayout::RawLength(CSegmentLayout::For(2, 600).Front()), 5184);
}

// Each raw sample names its segment slot and its index in that segment, so the decoded line
// shows where every pixel came from without using the simulator's packer.
TEST(LineDeinterleaverTest, Type01DuplexFrontComesFromSegmentsInSpatialOrder) {
    const int width = 5616;
    const std::size_t rawBytes = CRawLineFormat::BytesPerLine(width, true, 8, 1);
    ASSERT_EQ(rawBytes, 11232u);
    std::vector<std::uint8_t> raw(rawBytes);
    // Byte i of the raw line is slot i % 6 and sample i / 6 of that slot, six slots per duplex
    // group; the tag folds both into one byte so the decoded value shows its source.
    auto tag = [](int slot, int s) { return static_cast<std::uint8_t>(slot * 40 + s % 37); };
    for (std::size_t i = 0; i < rawBytes; ++i) {
        raw[i] = tag(static_cast<int>(i % 6), static_cast<int>(i / 6));
    }
    const CLineDeinterleaver decoder(CSegmentLayout::For(0, 600), width, true);
    // Filled with 0xEE so bytes the decoder never writes can be told apart from decoded ones.
    std::vector<std::uint8_t> line(rawBytes, 0xEE);
    decoder.Decode(raw.data(), raw.size(), line.data(), line.size());

    // The front takes 1850 pixels from slot 4 starting at its sample 22, past the leading dummies,
    // then 1404 from slot 2 and 1850 from slot 5: 1850 + 1404 + 1850 = 5104 valid pixels.
    for (int x = 0; x < 1850; ++x) {
        ASSERT_EQ(line[static_cast<std::size_t>(x)], tag(4, 22 + x)) << x;
    }
    for (int x = 1850; x < 3254; ++x) {
        ASSERT_EQ(line[static_cast<std::size_t>(x)], tag(2, x - 1850)) << x;
    }
    for (int x = 3254; x < 5104; ++x) {
        ASSERT_EQ(line[static_cast<std::size_t>(x)], tag(5, x - 3254)) << x;
    }
    // Pixels 5104 to 5615 are the part of the 5616-wide front that no valid cell fills.
    for (int x = 5104; x < 5616; ++x) {
        ASSERT_EQ(line[static_cast<std::size_t>(x)], 0xEE)
            << "front slot tail is not written: " << x;
    }
    // The back is mirrored: its last pixel is the first valid sample of the order-0 segment.
    EXPECT_EQ(line[5616 + 5104 - 1], tag(0, 22));
    EXPECT_EQ(line[5616], tag(1, 1849));
}

TEST(LineDeinterleaverTest, SimplexConsumesThreeFrontSamplesPerGroupWithoutMirroring) {
    const int width = 5616;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Simplex groups hold three front samples, so byte i is group slot i % 3 and sample i / 3;
        // wrapping at 61 keeps slot 2's values under 256 (2 × 80 + 60 = 220).
        raw[i] = static_cast<std::uint8_t>((i % 3) * 80 + (i / 3) % 61);
    }
    const CLineDeinterleaver decoder(CSegmentLayout::For(0, 600), width, false);
    std::vector<std::uint8_t> line(raw.size(), 0);
    decoder.Decode(raw.data(), raw.size(), line.data(), line.size());
    // Front orders 4, 2, 5 rank as group slots 1, 0, 2.
    EXPECT_EQ(line[0], 1 * 80 + 22 % 61);
    EXPECT_EQ(line[1850], 0 * 80 + 0);
    EXPECT_EQ(line[3254], 2 * 80 + 0);
    EXPECT_EQ(line[5103], 2 * 80 + 1849 % 61);
}

// A line decoded into uncleared memory whose untouched ranges are cleared first is the line
// decoded into cleared memory, also for raw lines cut short and lines narrower than the
// sensor's slots.
TEST(LineDeinterleaverTest, ClearingTheUntouchedRangesEqualsDecodingIntoAClearedLine) {
    struct Case {
        int sensorType, dpi, width;
        bool duplex;
        std::size_t rawBytes, destBytes;
    };
    // The cases cover a raw line cut short (4000 of 11232 bytes) or empty, destinations shorter
    // than the decoded line (6000 and 100 bytes), and the type 1 and 2 layouts at 300 dpi.
    const Case cases[] = {
        {0, 600, 5616, true, 11232, 11232}, {0, 600, 5616, false, 5616, 5616},
        {2, 300, 2592, true, 5184, 5184},   {1, 300, 2808, true, 5616, 5616},
        {0, 600, 5616, true, 4000, 11232},  {0, 600, 5616, true, 11232, 6000},
        {3, 600, 5184, true, 0, 10368},     {0, 600, 5616, false, 5616, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.sensorType) + " at " + std::to_string(c.dpi) +
                     ", raw " + std::to_string(c.rawBytes) + ", line " +
                     std::to_string(c.destBytes));
        const CLineDeinterleaver decoder(CSegmentLayout::For(c.sensorType, c.dpi), c.width,
                                         c.duplex);
        const std::vector<std::uint8_t> raw = RandomBytes(c.rawBytes, 5);
        std::vector<std::uint8_t> cleared(c.destBytes, 0);
        decoder.Decode(raw.data(), raw.size(), cleared.data(), cleared.size());
        // Starting from 0xA5, any byte the decoder leaves alone that no range covers would differ
        // from the cleared result.
        std::vector<std::uint8_t> dirty(c.destBytes, 0xA5);
        std::size_t at = 0;
        for (const auto& [first, last] : decoder.UntouchedRanges(c.rawBytes, c.destBytes)) {
            // Each range must begin at or after the end of the one before, be non-empty and fit
            // inside the destination.
            ASSERT_LE(at, first) << "ranges in order, apart";
            ASSERT_LT(first, last);
            ASSERT_LE(last, c.destBytes);
            std::fill(dirty.begin() + static_cast<std::ptrdiff_t>(first),
                      dirty.begin() + static_cast<std::ptrdiff_t>(last), 0);
            at = last;
        }
        decoder.Decode(raw.data(), raw.size(), dirty.data(), dirty.size());
        EXPECT_EQ(dirty, cleared);
    }
}

// Pages of planted pixels packed as the simulated sensor sends them, from its own chip
// table, come back unchanged from the tool's decoding with its own segment layout, for every
// sensor and side mode.
TEST(RawFormatRoundTripTest, EightBitPageLines) {
    for (int sensorType : {0, 1, 2, 3}) {
        for (int resolution : {300, 600}) {
            for (bool duplex : {false, true}) {
                SCOPED_TRACE("type " + std::to_string(sensorType) + " " +
                             std::to_string(resolution) + " dpi " +
                             (duplex ? "duplex" : "simplex"));
                const CSimSensorSegments sensor = CSimSensorSegments::For(sensorType, resolution);
                // The width is the simulator's full cell count per side, while frontValid and
                // backValid count only image cells.
                const int width = CSimSensorSegments::Cells(sensor.Front());
                const std::size_t frontValid =
                    static_cast<std::size_t>(CSimSensorSegments::ImageCells(sensor.Front()));
                const std::size_t backValid =
                    static_cast<std::size_t>(CSimSensorSegments::ImageCells(sensor.Back()));
                const std::vector<std::uint8_t> front = RandomBytes(frontValid, 1);
                const std::vector<std::uint8_t> back = RandomBytes(backValid, 2);
                const std::size_t bytes = CRawLineFormat::BytesPerLine(width, duplex, 8, 1);

                std::vector<std::uint8_t> raw(bytes);
                // Packing goes through the simulator's chip table, which is separate from the
                // CSegmentLayout used to decode.
                CRawLinePacker::PackInterleaved8(sensor, width, duplex, front, back, 0x11,
                                                 raw.data(), bytes);
                std::vector<std::uint8_t> line(bytes, 0);
                CLineDeinterleaver(CSegmentLayout::For(sensorType, resolution), width, duplex)
                    .Decode(raw.data(), bytes, line.data(), bytes);

                // Decoded valid pixels sit at the start of each side, the back beginning at byte
                // width.
                EXPECT_TRUE(std::equal(front.begin(), front.end(), line.begin()));
                if (duplex) {
                    EXPECT_TRUE(std::equal(back.begin(), back.end(), line.begin() + width));
                }
            }
        }
    }
}

TEST(RawFormatRoundTripTest, TwelveBitReferenceLinesThroughUnpackAndTrim) {
    for (int sensorType : {0, 1, 2, 3}) {
        for (int resolution : {300, 600}) {
            for (bool duplex : {false, true}) {
                for (int dataOrder : {16, 32}) {
                    for (int samplesPerPixel : {1, 3}) {
                        SCOPED_TRACE("type " + std::to_string(sensorType) + " " +
                                     std::to_string(resolution) + " dpi duplex " +
                                     std::to_string(duplex) + " order " +
                                     std::to_string(dataOrder) + " spp " +
                                     std::to_string(samplesPerPixel));
                        const CSimDummyCells cells = *CSimDummyCells::For(sensorType, resolution);
                        const int width = cells.Cells();
                        // One walk per side and per sample plane: a duplex colour line has 2 × 3 =
                        // 6 channel lines, each with its own dummies.
                        const int walks = (duplex ? 2 : 1) * samplesPerPixel;
                        const std::vector<std::uint16_t> kept =
                            RandomSamples(static_cast<std::size_t>(cells.ImageCells() * walks), 3);

                        // The simulator's format takes a pixel-order flag while the tool's takes
                        // the data order number, so both come from the same dataOrder.
                        const CSimLineFormat sent(width, duplex, 12, samplesPerPixel,
                                                  dataOrder == CRawLineFormat::kPixelOrder);
                        const std::vector<std::uint16_t> planted =
                            CRawLinePacker::InsertDummies<std::uint16_t>(cells, kept, walks,
                                                                         0x0ABC);
                        // Putting the dummies back must give exactly the number of samples the
                        // sent line holds.
                        ASSERT_EQ(planted.size(), sent.LineSamples());
                        std::vector<std::uint8_t> raw(sent.LineBytes());
                        CRawLinePacker::PackLine(sent, planted.data(), raw.data());

                        const CRawLineFormat format(width, duplex, 12, samplesPerPixel, dataOrder);
                        ASSERT_EQ(raw.size(), format.BytesPerLine());
                        const CPixelTrim trim = *CPixelTrim::For(sensorType, resolution);

                        std::vector<std::uint16_t> unpacked(format.LineSamples());
                        format.Unpack(raw.data(), unpacked.data());
                        // Trimming the unpacked line walk by walk must give back exactly the
                        // random image samples.
                        EXPECT_EQ(trim.Apply(unpacked, walks), kept);
                    }
                }
            }
        }
    }
}

TEST(RawLineFormatTest, TwelveBitSamplesAreTwoInThreeBytesLittleEndian) {
    const std::uint8_t packed[] = {0x12, 0x34, 0x56, 0xFF, 0x0F};
    std::uint16_t samples[3] = {};
    // Two 12-bit samples share three bytes: 0x12 with the low nibble of 0x34 gives 0x412, that
    // byte's high nibble 0x3 with 0x56 gives 0x563, and the odd third sample 0xFF, 0x0F gives
    // 0xFFF.
    CRawLineFormat::Unpack12(packed, 3, samples);
    EXPECT_EQ(samples[0], 0x412);
    EXPECT_EQ(samples[1], 0x563);
    EXPECT_EQ(samples[2], 0xFFF);  // an odd last sample uses two bytes
}

TEST(RawLineFormatTest, DuplexChannelStreamsRunLeftFromTheirStarts) {
    // a = 12: h = 6, e = 2; streams start at 11, 7, 3, 9, 5, 1.
    std::vector<std::uint16_t> groupSamples{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<std::uint8_t> packed(18);
    // Packs each pair as Unpack12 reads it: the first's low byte, its high nibble under the
    // second's low nibble, then the second's upper byte; values 1 to 12 let each output show which
    // input it came from.
    for (std::size_t i = 0; i < 12; i += 2) {
        const unsigned a = groupSamples[i];
        const unsigned b = groupSamples[i + 1];
        packed[i / 2 * 3] = static_cast<std::uint8_t>(a);
        packed[i / 2 * 3 + 1] = static_cast<std::uint8_t>((a >> 8) | (b << 4));
        packed[i / 2 * 3 + 2] = static_cast<std::uint8_t>(b >> 4);
    }
    std::vector<std::uint16_t> out(12);
    CRawLineFormat::UnpackDuplexChannel(packed.data(), 12, out.data());
    EXPECT_EQ(out, (std::vector<std::uint16_t>{12, 6, 9, 3, 11, 5, 8, 2, 10, 4, 7, 1}));
}

TEST(RawLineFormatTest, BytesPerLineRoundsBitsUpToWholeWords) {
    EXPECT_EQ(CRawLineFormat::BytesPerLine(5616, true, 8, 1), 11232u);
    // 5616 pixels × 2 sides × 12 bits × 3 samples = 404352 bits = 50544 bytes = 3 × 16848; one
    // 12-bit pixel rounds up to a 16-bit word of 2 bytes, and 2480 one-bit pixels fill exactly 155
    // words.
    EXPECT_EQ(CRawLineFormat::BytesPerLine(5616, true, 12, 3), 3u * 16848u);
    EXPECT_EQ(CRawLineFormat::BytesPerLine(1, false, 12, 1), 2u);
    EXPECT_EQ(CRawLineFormat::BytesPerLine(2480, false, 1, 1), 310u);
}

TEST(PixelTrimTest, ListsRemoveDummyPixelsAtTheTabulatedPlaces) {
    struct Case {
        int sensorType, resolution;
        std::vector<int> removedRuns;  // (start, count) pairs within one channel line
        int raw, kept;
    };
    const std::vector<Case> cases{
        {2, 600, {0, 26, 5130, 54}, 5184, 5104},
        {2, 300, {0, 13, 2565, 27}, 2592, 2552},
        {3, 600, {}, 5184, 5184},
        {0, 300, {0, 11, 936, 234, 2797, 11}, 2808, 2552},
        {1, 600, {0, 22, 1872, 468, 5594, 22}, 5616, 5104},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sensorType) + " at " + std::to_string(c.resolution));
        const CPixelTrim trim = *CPixelTrim::For(c.sensorType, c.resolution);
        ASSERT_EQ(trim.RawLength(), c.raw);
        std::vector<int> columns(static_cast<std::size_t>(c.raw));
        std::iota(columns.begin(), columns.end(), 0);
        std::vector<int> expected;
        // Builds the kept columns by hand, dropping every column that any (start, count) run
        // covers.
        for (int x = 0; x < c.raw; ++x) {
            bool removed = false;
            for (std::size_t r = 0; r < c.removedRuns.size(); r += 2) {
                removed = removed ||
                          (x >= c.removedRuns[r] && x < c.removedRuns[r] + c.removedRuns[r + 1]);
            }
            if (!removed) {
                expected.push_back(x);
            }
        }
        ASSERT_EQ(static_cast<int>(expected.size()), c.kept);
        // Trimming column numbers shows exactly which raw positions survive.
        EXPECT_EQ(trim.Apply(columns, 1), expected);
    }
    // Unlike CSegmentLayout::For, which falls back to known counts, CPixelTrim::For has no trim
    // for 400 dpi.
    EXPECT_FALSE(CPixelTrim::For(0, 400).has_value());
}

TEST(PixelTrimTest, EachWalkContinuesWhereThePreviousChannelEnded) {
    const CPixelTrim trim = *CPixelTrim::For(0, 300);
    std::vector<int> columns(2 * 2808);
    std::iota(columns.begin(), columns.end(), 0);
    const std::vector<int> kept = trim.Apply(columns, 2);
    ASSERT_EQ(kept.size(), 2u * 2552u);
    // The second walk starts at raw index 2808 and, like the first, drops its 11 leading dummies.
    EXPECT_EQ(kept[2552], 2808 + 11);
    // A short buffer ends the walk where the samples end.
    EXPECT_EQ(trim.Apply(std::vector<int>(100, 1), 2).size(), 89u);
}
