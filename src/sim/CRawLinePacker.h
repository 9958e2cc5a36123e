#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/CSimDummyCells.h"
#include "sim/CSimLineFormat.h"
#include "sim/CSimSensorSegments.h"

// How the simulated scanner lays out the image data it sends: the sensor's chip interleaving
// for 8-bit page data and the packed 12-bit formats of reference reads, from the scanner's
// own tables (CSimSensorSegments, CSimDummyCells, CSimLineFormat), never the host's: the
// host's unpacking has to meet them from the other side.
class CRawLinePacker {
public:
    // One raw 8-bit line as the sensor sends it. front holds the front side's image pixels
    // left to right (the front chips' image cells), back the back side's as they appear on
    // the decoded image. The back sensor scans mirrored, so its pixels leave the sensor in
    // reverse. Dummy cells carry `dummy`; bytes beyond the chips stay 0.
    static void PackInterleaved8(const CSimSensorSegments& sensor, int width, bool duplex,
                                 std::span<const std::uint8_t> front,
                                 std::span<const std::uint8_t> back, std::uint8_t dummy,
                                 std::uint8_t* raw, std::size_t rawBytes) {
        PackInterleaved<std::uint8_t>(sensor, width, duplex, front, back, dummy, 0, raw, rawBytes);
    }
    // The same layout for any value type, `blank` beyond the chips: with pixel numbers for
    // values it tells once where each pixel of a line goes.
    template <typename T>
    static void PackInterleaved(const CSimSensorSegments& sensor, int width, bool duplex,
                                std::span<const T> front, std::span<const T> back, T dummy, T blank,
                                T* raw, std::size_t rawCount) {
        std::fill(raw, raw + rawCount, blank);
        const std::size_t groupSize = duplex ? 6 : 3;
        const std::size_t groups = std::min(
            rawCount / groupSize, static_cast<std::size_t>((duplex ? 2 * width : width) / 3));

        // Each side reads its chips out one after the other in spatial order; the back
        // sensor's spatial order is the mirror of the page.
        auto readOut = [&](const CSimSensorSegments::Side& side, std::span<const T> pixels,
                           bool mirrored) {
            const std::size_t total = pixels.size();
            std::size_t emitted = 0;
            for (const CSimSensorSegments::Chip& chip : side) {
                const std::size_t slot = GroupSlot(sensor.Front(), chip, duplex);
                for (int cell = 0; cell < chip.Cells(); ++cell) {
                    T value = dummy;
                    const bool image =
                        cell >= chip.leadingDummies && cell < chip.leadingDummies + chip.imageCells;
                    if (image) {
                        if (emitted < total) {
                            value = mirrored ? pixels[total - 1 - emitted] : pixels[emitted];
                        }
                        ++emitted;
                    }
                    if (static_cast<std::size_t>(cell) < groups) {
                        raw[static_cast<std::size_t>(cell) * groupSize + slot] = value;
                    }
                }
            }
        };
        readOut(sensor.Front(), front, false);
        if (duplex) {
            readOut(sensor.Back(), back, true);
        }
    }

    // count 12-bit samples, two in three bytes (an odd last sample takes two bytes).
    static void Pack12(const std::uint16_t* samples, std::size_t count, std::uint8_t* packed);
    // One duplex line-order channel line of a samples (front half, back half) as the six
    // sensor segments send it: segment streams interleaved sample by sample, each segment
    // read out from its right end.
    static void PackDuplexChannel(const std::uint16_t* samples, std::size_t a,
                                  std::uint8_t* packed);
    // A whole raw line of format.LineBytes() bytes from format.LineSamples() samples.
    static void PackLine(const CSimLineFormat& format, const std::uint16_t* samples,
                         std::uint8_t* line);

    // Spreads image samples over `walks` consecutive channel lines of one side each (sides x
    // colours of a reference read), the dummy cells reading `dummy`.
    template <typename T>
    static std::vector<T> InsertDummies(const CSimDummyCells& cells, std::span<const T> image,
                                        int walks, T dummy) {
        const std::size_t perWalk = static_cast<std::size_t>(cells.ImageCells());
        std::vector<T> padded(perWalk * static_cast<std::size_t>(walks), dummy);
        std::copy(
            image.begin(),
            image.begin() + static_cast<std::ptrdiff_t>(std::min(image.size(), padded.size())),
            padded.begin());
        std::vector<T> raw(static_cast<std::size_t>(cells.Cells()) *
                           static_cast<std::size_t>(walks));
        for (int w = 0; w < walks; ++w) {
            cells.Fill(
                padded.data() + static_cast<std::size_t>(w) * perWalk, dummy,
                raw.data() + static_cast<std::size_t>(w) * static_cast<std::size_t>(cells.Cells()));
        }
        return raw;
    }

private:
    // Where a chip's samples go in each sample group: in duplex its own slot, in simplex the
    // rank of its slot among the three front chips'.
    static std::size_t GroupSlot(const CSimSensorSegments::Side& front,
                                 const CSimSensorSegments::Chip& chip, bool duplex);
};
