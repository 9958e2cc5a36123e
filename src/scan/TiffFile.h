#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Uncompressed single-strip TIFF files (little-endian) made from buffers of 16-bit samples,
// as the raw engineering reads deliver them. A file is written whole or not at all: on any
// failure the target is left as it was and `error` (when given) says why.
namespace imagefiles {

// The kinds of file: gray or RGB, 8 or 16 bits per sample. The 8-bit kinds keep the upper
// eight of twelve significant bits (sample >> 4); the 16-bit kinds copy the samples.
enum TiffFileType : int {
    kTiffGray8 = 8,
    kTiffGray16 = 16,
    kTiffRgb8 = 24,
    kTiffRgb16 = 48,
};

// samples holds height lines of width pixels (three samples each, red, green, blue, for
// the RGB kinds); stride is the distance between lines in samples. Returns 0 on success and
// -1 on failure, including an unknown file type.
int SaveBufferAsTiff(const std::filesystem::path& path, const std::uint16_t* samples, int width,
                     int height, int stride, int dpi, int fileType, std::string* error = nullptr);

}  // namespace imagefiles
