#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Reading back what the image writers produced, for byte-level checks.
namespace ImageFileTestSupport {

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uint32_t LE16(const std::vector<std::uint8_t>& b, std::size_t offset) {
    return b.at(offset) | (std::uint32_t{b.at(offset + 1)} << 8);
}

inline std::uint32_t LE32(const std::vector<std::uint8_t>& b, std::size_t offset) {
    return LE16(b, offset) | (LE16(b, offset + 2) << 16);
}

// Files in a folder, to see that a failed save left nothing behind.
inline std::size_t FileCount(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

}  // namespace ImageFileTestSupport
