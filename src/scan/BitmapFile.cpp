/*
 * Writes Windows bitmap files from a CImage or from a raw pixel buffer. Both writers work out the
 * padded rows, build the 54 header bytes through BitmapHeader::Bytes plus an optional colour
 * table, and refuse sizes a 32-bit file size cannot hold. They then write rows from the last image
 * line to the first, each filled into one zeroed row buffer. WriteImageAsBitmap only writes into a
 * CAtomicFileWriter the caller opened; SaveImageAsBitmap and SaveBufferAsBitmap open their own and
 * commit it only after every row is written. Failures go through Report, which fills the optional
 * error text and returns false.
 */
#include "scan/BitmapFile.h"
#include "base/LittleEndian.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/CAtomicFileWriter.h"

namespace imagefiles {
namespace {

constexpr std::uint32_t kHeadersSize = 54;  // file header 14 + information header 40

struct BitmapHeader {
    std::uint32_t width;
    std::uint32_t height;
    std::uint16_t bitsPerPixel;
    std::uint32_t fileSize;
    std::uint32_t pixelOffset;
    std::uint32_t imageSize;
    std::uint32_t pixelsPerMetre;
    std::uint32_t coloursUsed;
    std::uint32_t importantColours;

    // Bytes not set here stay zero from the value-initialised array: the reserved bytes at 6, and
    // the compression field at 30, where zero means uncompressed. The 40 at 14 is the size of the
    // information header, and the 1 at 26 is one plane.
    std::array<std::uint8_t, kHeadersSize> Bytes() const {
        std::array<std::uint8_t, kHeadersSize> b{};
        b[0] = 'B';
        b[1] = 'M';
        PutLe32(&b[2], fileSize);
        PutLe32(&b[10], pixelOffset);
        PutLe32(&b[14], 40);
        PutLe32(&b[18], width);
        PutLe32(&b[22], height);
        PutLe16(&b[26], 1);
        PutLe16(&b[28], bitsPerPixel);
        PutLe32(&b[34], imageSize);
        PutLe32(&b[38], pixelsPerMetre);
        PutLe32(&b[42], pixelsPerMetre);
        PutLe32(&b[46], coloursUsed);
        PutLe32(&b[50], importantColours);
        return b;
    }
};

// Colour table entries are blue, green, red, 0.
std::vector<std::uint8_t> GrayTable(int entries, int step) {
    // Entry i is the gray level i times step. Sixteen entries of step 0x11 run 0, 17, and so on up
    // to 255, so a 4-bit value v shows as level v × 17.
    std::vector<std::uint8_t> table;
    for (int i = 0; i < entries; ++i) {
        const auto level = static_cast<std::uint8_t>(i * step);
        table.insert(table.end(), {level, level, level, 0});
    }
    return table;
}

// Black comes first, then white; whiteFirst rotates the two entries so that index 0 is white.
std::vector<std::uint8_t> BlackWhiteTable(bool whiteFirst) {
    std::vector<std::uint8_t> table{0, 0, 0, 0, 255, 255, 255, 0};
    if (whiteFirst) {
        std::rotate(table.begin(), table.begin() + 4, table.end());
    }
    return table;
}

bool Report(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

// The file sizes of a bitmap are 32-bit; refuse what they cannot describe.
bool FitsInFile(std::uint64_t rowBytes, std::uint64_t height, std::uint64_t extra) {
    return rowBytes * height + extra <= std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

bool WriteImageAsBitmap(const CImage& image, CAtomicFileWriter& file, std::string* error) {
    const std::filesystem::path& path = file.Target();
    if (!file.IsOpen()) {
        return Report(error, file.Error());
    }
    // Lines are a stride apart. A record whose buffer is too short for that (its fields are
    // open to change) is read with its lines bytes per line apart, never past the buffer.
    const std::uint64_t lines = image.height > 0 ? std::uint64_t(image.height) : 0;
    std::int64_t stride = image.Stride();
    if (stride > 0 && std::uint64_t(stride) * lines > image.BufferSize()) {
        stride = image.bytesPerLine;
    }
    // This is checked again after the fallback. If the lines overrun the buffer even at bytes per
    // line apart, or the arrangement gives no stride, nothing is written.
    if (image.width <= 0 || lines == 0 || image.IsEmpty() || stride <= 0 ||
        std::uint64_t(stride) * lines > image.BufferSize()) {
        return Report(error, path.string() + ": the image has no pixels to save");
    }
    const int samples = image.samplesPerPixel;
    const int bitsPerPixel = samples * image.bitsPerSample;
    // Rows are padded to whole 32-bit words. 100 pixels of 24 bits are 2400 bits, already a
    // multiple of 32, so 300 bytes; at 1 bit, 100 bits round up to 128, so 16 bytes.
    const std::uint64_t rowBytes =
        ((std::uint64_t(image.width) * std::uint64_t(bitsPerPixel) + 31) & ~std::uint64_t{31}) / 8;

    std::vector<std::uint8_t> table;
    if (bitsPerPixel == 1) {
        // A set attribute makes index 0 white; other depths, such as 24 bits, get no table.
        table = BlackWhiteTable(image.Attribute() != 0);
    } else if (bitsPerPixel == 4) {
        table = GrayTable(16, 0x11);
    } else if (bitsPerPixel == 8) {
        table = GrayTable(256, 1);
    }
    const auto tableBytes = static_cast<std::uint32_t>(table.size());
    if (!FitsInFile(rowBytes, std::uint64_t(image.height), kHeadersSize + tableBytes)) {
        return Report(error, path.string() + ": the image is too large for a bitmap file");
    }
    const auto imageSize = static_cast<std::uint32_t>(rowBytes * std::uint64_t(image.height));
    // Pixels per metre stays 0, and both colour counts equal the table's entries: 2, 16, 256 or 0.
    const BitmapHeader header{static_cast<std::uint32_t>(image.width),
                              static_cast<std::uint32_t>(image.height),
                              static_cast<std::uint16_t>(bitsPerPixel),
                              kHeadersSize + tableBytes + imageSize,
                              kHeadersSize + tableBytes,
                              imageSize,
                              0,
                              tableBytes / 4,
                              tableBytes / 4};

    std::vector<std::uint8_t> row;
    try {
        row.resize(rowBytes);
    } catch (const std::bad_alloc&) {
        return Report(error, path.string() + ": no memory for a bitmap row");
    }

    const auto headerBytes = header.Bytes();
    if (!file.Write(headerBytes.data(), headerBytes.size()) ||
        !file.Write(table.data(), table.size())) {
        return Report(error, file.Error());
    }
    // For line-sequential colour, each line holds three planes of stride / 3 bytes. lineBytes caps
    // the plain copy at the stride.
    const std::size_t plane = std::size_t(stride) / 3;
    const std::size_t lineBytes = std::min<std::size_t>(
        static_cast<std::size_t>(stride),
        (std::size_t(image.width) * std::size_t(image.bitsPerSample) + 7) / 8);
    // Bitmap rows are stored bottom-up, so the last image line is written first.
    for (int y = image.height - 1; y >= 0; --y) {
        const std::uint8_t* line = image.data + std::size_t(y) * std::size_t(stride);
        // Zeroing each row keeps the padding bytes, and any bytes the copy does not reach, at
        // zero.
        std::fill(row.begin(), row.end(), 0);
        // The third plane goes first: each pixel is written as plane 2, plane 1, plane 0, which
        // the file reads as blue, green, red. The width check keeps every read inside the line.
        if (samples == 3 && image.arrangement == CImage::kLineSequential &&
            std::size_t(image.width) <= plane) {
            for (int i = 0; i < image.width; ++i) {
                row[3 * i] = line[2 * plane + i];
                row[3 * i + 1] = line[plane + i];
                row[3 * i + 2] = line[i];
            }
        } else if (samples == 3 && image.arrangement == CImage::kPixelInterleaved &&
                   3 * std::size_t(image.width) <= std::size_t(stride)) {
            // The three samples of each pixel are written in reverse order.
            for (int i = 0; i < image.width; ++i) {
                row[3 * i] = line[3 * i + 2];
                row[3 * i + 1] = line[3 * i + 1];
                row[3 * i + 2] = line[3 * i];
            }
        } else {
            std::memcpy(row.data(), line, std::min<std::size_t>(lineBytes, row.size()));
        }
        if (!file.Write(row.data(), row.size())) {
            return Report(error, file.Error());
        }
    }
    return true;
}

bool SaveImageAsBitmap(const CImage& image, const std::filesystem::path& path, std::string* error) {
    CAtomicFileWriter file(path);
    if (!WriteImageAsBitmap(image, file, error)) {
        return false;
    }
    // Commit runs only when every byte was written; a failed commit still reports the writer's
    // error through Report.
    return file.Commit() || Report(error, file.Error());
}

int SaveBufferAsBitmap(const std::filesystem::path& path, const std::uint8_t* buffer, int width,
                       int height, int stride, int dpi, int bitsPerPixel, std::string* error) {
    // The depth is checked before anything else, so 4 or 32 bits fail with their own message.
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24) {
        Report(error, path.string() + ": a bitmap of " + std::to_string(bitsPerPixel) +
                          " bits per pixel cannot be written");
        return -1;
    }
    // The bytes of a buffer line that carry pixels.
    const std::uint64_t lineBytes = bitsPerPixel == 1
                                        ? (std::uint64_t(std::max(width, 0)) + 7) / 8
                                        : std::uint64_t(std::max(width, 0)) * (bitsPerPixel / 8);
    // The stride must at least cover a line's pixels, so reading lineBytes from each line stays
    // within that line. A width of 100 at 1 bit needs a stride of at least 13.
    if (width <= 0 || height <= 0 || buffer == nullptr || stride < 0 ||
        std::uint64_t(stride) < lineBytes) {
        Report(error, path.string() + ": the buffer has no pixels to save");
        return -1;
    }
    // Rows round up to four bytes: 13 bytes of pixels become a 16-byte row.
    const std::uint64_t rowBytes = (lineBytes + 3) / 4 * 4;
    const std::vector<std::uint8_t> table = bitsPerPixel == 1   ? BlackWhiteTable(false)
                                            : bitsPerPixel == 8 ? GrayTable(256, 1)
                                                                : std::vector<std::uint8_t>{};
    const auto tableBytes = static_cast<std::uint32_t>(table.size());
    if (!FitsInFile(rowBytes, std::uint64_t(height), kHeadersSize + tableBytes)) {
        Report(error, path.string() + ": the image is too large for a bitmap file");
        return -1;
    }
    // The image size field and the important-colour count stay 0. dpi becomes pixels per metre, so
    // 300 dpi gives 3000000 / 254, that is 11811.
    const BitmapHeader header{
        static_cast<std::uint32_t>(width),
        static_cast<std::uint32_t>(height),
        static_cast<std::uint16_t>(bitsPerPixel),
        static_cast<std::uint32_t>(rowBytes * std::uint64_t(height)) + kHeadersSize + tableBytes,
        kHeadersSize + tableBytes,
        0,
        static_cast<std::uint32_t>(std::int64_t{dpi} * 10000 / 254),
        tableBytes / 4,
        0};

    std::vector<std::uint8_t> row;
    try {
        row.resize(rowBytes);
    } catch (const std::bad_alloc&) {
        Report(error, path.string() + ": no memory for a bitmap row");
        return -1;
    }

    CAtomicFileWriter file(path);
    const auto headerBytes = header.Bytes();
    if (!file.Write(headerBytes.data(), headerBytes.size()) ||
        !file.Write(table.data(), table.size())) {
        Report(error, file.Error());
        return -1;
    }
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* line = buffer + std::size_t(y) * std::size_t(stride);
        std::fill(row.begin(), row.end(), 0);
        std::memcpy(row.data(), line, lineBytes);
        if (bitsPerPixel == 1) {
            // The table's first entry is black: inverted, a set bit of the buffer is black.
            std::for_each(row.begin(), row.begin() + std::ptrdiff_t(lineBytes),
                          [](std::uint8_t& b) { b = static_cast<std::uint8_t>(~b); });
        }
        if (!file.Write(row.data(), row.size())) {
            Report(error, file.Error());
            return -1;
        }
    }
    if (!file.Commit()) {
        Report(error, file.Error());
        return -1;
    }
    return 0;
}

}  // namespace imagefiles
