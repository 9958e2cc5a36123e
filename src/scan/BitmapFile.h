#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/CAtomicFileWriter.h"
#include "scan/CImage.h"

// Windows bitmap files (little-endian, uncompressed, rows bottom-up and padded to four
// bytes). A file is written whole or not at all: on any failure the target is left as it
// was and `error` (when given) says why.
namespace imagefiles {

// An image object as bitmap: 1-, 4- and 8-bit images get a colour table (the 1-bit table
// is white first when the image's attribute is set), three-sample images are written as
// blue, green, red. Resolutions are left 0. Fails for an image without pixels.
bool SaveImageAsBitmap(const CImage& image, const std::filesystem::path& path,
                       std::string* error = nullptr);

// The same into a file already opened, without committing it: for files that must appear
// together, and for callers that open their file before the work that fills it.
bool WriteImageAsBitmap(const CImage& image, CAtomicFileWriter& file, std::string* error = nullptr);

// A pixel buffer as bitmap at dpi in both directions; bitsPerPixel is 1 (a set bit shows
// black), 8 (gray) or 24 (bytes already blue, green, red). stride is the distance between
// buffer lines in bytes; only the line's own bytes are read. Returns 0 on success, -1 on
// failure, including a depth other than these three.
int SaveBufferAsBitmap(const std::filesystem::path& path, const std::uint8_t* buffer, int width,
                       int height, int stride, int dpi, int bitsPerPixel,
                       std::string* error = nullptr);

}  // namespace imagefiles
