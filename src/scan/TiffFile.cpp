/*
 * Writes a buffer of 16-bit samples as an uncompressed little-endian TIFF with a single strip: a
 * fixed 256-byte header holding a 12-entry directory and its out-of-line values, then the pixel
 * rows. SaveBufferAsTiff maps the file type to a pixel format, rejects empty or oversized buffers,
 * builds the header, then converts each line into one reused row buffer and streams it through an
 * atomic writer. The writer commits only after every row is written, and every failure returns -1
 * through FailTiff.
 */
#include "scan/TiffFile.h"
#include "base/LittleEndian.h"

#include <array>
#include <limits>
#include <new>
#include <vector>

#include "platform/CAtomicFileWriter.h"

namespace imagefiles {
namespace {

// The directory sits at 8: its count, then twelve 12-byte entries from 10 to 154, then the
// next-directory offset at 154. The resolution rationals follow at 160 and 168, and the colour
// BitsPerSample triple at 224. The pixel data begins right after the header, at 256.
constexpr std::uint32_t kHeaderSize = 256;
constexpr std::uint32_t kFirstDirectory = 8;
constexpr std::uint32_t kXResolutionOffset = 160;
constexpr std::uint32_t kYResolutionOffset = 168;
constexpr std::uint32_t kBitsPerSampleOffset = 224;

constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kRational = 5;

struct PixelFormat {
    int samplesPerPixel;
    int bitsPerSample;
};

bool FormatOf(int fileType, PixelFormat& format) {
    switch (fileType) {
        case kTiffGray8:
            format = {1, 8};
            return true;
        case kTiffGray16:
            format = {1, 16};
            return true;
        case kTiffRgb8:
            format = {3, 8};
            return true;
        case kTiffRgb16:
            format = {3, 16};
            return true;
        default:
            return false;
    }
}

std::array<std::uint8_t, kHeaderSize> Header(std::uint32_t width, std::uint32_t height,
                                             std::uint32_t stripBytes, int dpi,
                                             const PixelFormat& format) {
    std::array<std::uint8_t, kHeaderSize> h{};
    h[0] = 'I';
    h[1] = 'I';
    PutLe16(&h[2], 42);
    PutLe32(&h[4], kFirstDirectory);
    // This count must equal the twelve add calls below, which go in ascending tag order as TIFF
    // requires.
    PutLe16(&h[8], 12);
    std::uint8_t* entry = &h[10];
    // A SHORT value sits in the first two bytes of the value field.
    const auto add = [&entry](std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                              std::uint32_t value) {
        PutLe16(entry, tag);
        PutLe16(entry + 2, type);
        PutLe32(entry + 4, count);
        if (type == kShort && count == 1) {
            PutLe16(entry + 8, value);
        } else {
            PutLe32(entry + 8, value);
        }
        entry += 12;
    };
    const bool colour = format.samplesPerPixel == 3;
    add(254, kLong, 1, 0);
    add(256, kLong, 1, width);
    add(257, kLong, 1, height);
    // Three SHORTs take six bytes, more than the four-byte value field holds, so the entry stores
    // offset 224 where the values are written further down.
    if (colour) {
        add(258, kShort, 3, kBitsPerSampleOffset);
    } else {
        add(258, kShort, 1, static_cast<std::uint32_t>(format.bitsPerSample));
    }
    add(259, kShort, 1, 1);
    // PhotometricInterpretation 2 is RGB; 1 is gray with zero as black.
    add(262, kShort, 1, colour ? 2 : 1);
    add(273, kLong, 1, kHeaderSize);
    add(277, kShort, 1, static_cast<std::uint32_t>(format.samplesPerPixel));
    add(279, kLong, 1, stripBytes);
    add(282, kRational, 1, kXResolutionOffset);
    add(283, kRational, 1, kYResolutionOffset);
    // ResolutionUnit 2 means the dpi values are per inch.
    add(296, kShort, 1, 2);
    // Next directory offset 0 at 154 is already zero. The numerators keep their low 16 bits.
    PutLe16(&h[kXResolutionOffset], static_cast<std::uint32_t>(dpi));
    PutLe32(&h[kXResolutionOffset + 4], 1);
    PutLe16(&h[kYResolutionOffset], static_cast<std::uint32_t>(dpi));
    PutLe32(&h[kYResolutionOffset + 4], 1);
    if (colour) {
        for (int i = 0; i < 3; ++i) {
            PutLe16(&h[kBitsPerSampleOffset + 2 * i],
                    static_cast<std::uint32_t>(format.bitsPerSample));
        }
    }
    return h;
}

int FailTiff(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
    return -1;
}

}  // namespace

int SaveBufferAsTiff(const std::filesystem::path& path, const std::uint16_t* samples, int width,
                     int height, int stride, int dpi, int fileType, std::string* error) {
    PixelFormat format{};
    if (!FormatOf(fileType, format)) {
        return FailTiff(error, path.string() + ": TIFF file type " + std::to_string(fileType) +
                               " cannot be written");
    }
    // This is computed before the width check, so a negative width is clamped to 0 rather than
    // wrapping in the unsigned product.
    const std::uint64_t lineSamples = std::uint64_t(std::max(width, 0)) * format.samplesPerPixel;
    if (width <= 0 || height <= 0 || samples == nullptr || stride < 0 ||
        std::uint64_t(stride) < lineSamples) {
        return FailTiff(error, path.string() + ": the buffer has no pixels to save");
    }
    // For example, RGB16 at width 100 gives 300 samples of 2 bytes, or 600 bytes per row; Gray8 at
    // width 100 gives 100 bytes.
    const std::uint64_t rowBytes = lineSamples * (format.bitsPerSample / 8);
    // The header's offsets and StripByteCounts are 32-bit, so the whole file must fit in that
    // range.
    if (rowBytes * std::uint64_t(height) + kHeaderSize >
        std::numeric_limits<std::uint32_t>::max()) {
        return FailTiff(error, path.string() + ": the image is too large for a TIFF file");
    }

    // The row is allocated before the writer is created, so running out of memory leaves the
    // target untouched.
    std::vector<std::uint8_t> row;
    try {
        row.resize(rowBytes);
    } catch (const std::bad_alloc&) {
        return FailTiff(error, path.string() + ": no memory for a TIFF row");
    }

    CAtomicFileWriter file(path);
    const auto header =
        Header(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
               static_cast<std::uint32_t>(rowBytes * std::uint64_t(height)), dpi, format);
    if (!file.Write(header.data(), header.size())) {
        return FailTiff(error, file.Error());
    }
    for (int y = 0; y < height; ++y) {
        // The stride counts samples, not bytes, and may exceed lineSamples when lines are padded.
        const std::uint16_t* line = samples + std::size_t(y) * std::size_t(stride);
        if (format.bitsPerSample == 8) {
            for (std::size_t i = 0; i < lineSamples; ++i) {
                // This keeps the top eight of twelve significant bits; for example 4095 becomes
                // 255.
                row[i] = static_cast<std::uint8_t>(line[i] >> 4);
            }
        } else {
            for (std::size_t i = 0; i < lineSamples; ++i) {
                PutLe16(&row[2 * i], line[i]);
            }
        }
        if (!file.Write(row.data(), row.size())) {
            return FailTiff(error, file.Error());
        }
    }
    // Any return before this point abandons what was written, leaving the target as it was.
    if (!file.Commit()) {
        return FailTiff(error, file.Error());
    }
    return 0;
}

}  // namespace imagefiles
