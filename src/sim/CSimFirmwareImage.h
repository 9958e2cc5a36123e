#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/CMsgBuffer.h"

class CSimFlash;

// What the simulated boot program looks for before it starts the normal firmware: a header at
// the start of the program area (10000000h) that names the image and carries its length and
// checksum, followed by that many bytes of program. A missing header, a length that runs past
// the program area or a checksum that does not match keeps the scanner in its boot program.
//
// Header, 16 bytes, big-endian like all scanner memory:
//   0..3  "HXFW"
//   4..7  body length N (the bytes after the header)
//   8..11 CRC-32 (IEEE 802.3, as zlib computes it) of the N body bytes
//   12..15 reserved, FFh
class CSimFirmwareImage {
public:
    static constexpr std::uint32_t kHeaderAddress = 0x10000000;
    static constexpr std::uint32_t kHeaderSize = 16;
    static constexpr std::uint32_t kProgramAreaEnd = 0x10100000;
    static constexpr std::uint32_t kMaxBodyLength = kProgramAreaEnd - kHeaderAddress - kHeaderSize;

    // Header and body as they lie in flash from kHeaderAddress on.
    static std::vector<Byte> Make(std::span<const Byte> body);
    // The image a new scanner leaves the factory with.
    static std::vector<Byte> Factory();
    // True when the flash holds a complete image whose checksum matches.
    static bool Bootable(const CSimFlash& flash);
    static std::uint32_t Crc32(std::span<const Byte> bytes);
};
