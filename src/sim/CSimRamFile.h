#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>

// The scanner's RAM in its state folder ("ram.bin"), so that a powered scanner keeps what
// was written to it across processes until a reset or power cycle clears it. The file holds
// the pages that were written, each as a 4-byte little-endian page address and 4096 bytes.
class CSimRamFile {
public:
    using Pages = std::map<std::uint32_t, std::array<std::uint8_t, 4096>>;

    static constexpr const char* kFileName = "ram.bin";

    // Writes the pages atomically; no pages remove the file. Throws std::runtime_error when
    // the file cannot be written.
    static void Save(const std::filesystem::path& folder, const Pages& pages);
    // The pages in the folder; none when there is no file. A damaged file (a length that is
    // not whole pages, or pages outside the RAM) reads as none: RAM content is not precious.
    static Pages Load(const std::filesystem::path& folder);
};
