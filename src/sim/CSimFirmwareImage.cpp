/*
 * Builds, generates and checks the firmware image that the boot program looks for. Make puts the
 * 16-byte header in front of a body, and Factory feeds Make a fixed pseudo-random 48 KB body.
 * Bootable reads the header back through the flash's memory view. It accepts the image only when
 * the magic matches, the length fits the program area, and the CRC-32 of that many following bytes
 * equals the stored one.
 */
#include "sim/CSimFirmwareImage.h"

#include <array>

#include "sim/CSimFlash.h"

namespace {

constexpr std::array<Byte, 4> kMagic{'H', 'X', 'F', 'W'};

// Reads four bytes most significant first: 12 34 56 78 gives 12345678h.
std::uint32_t Get32(std::span<const Byte> bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
           std::uint32_t{bytes[offset + 2]} << 8 | std::uint32_t{bytes[offset + 3]};
}

// Writes most significant byte first, shifting by 24, 16, 8 and 0.
void Put32(std::vector<Byte>& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<Byte>(value >> (24 - 8 * i));
    }
}

}  // namespace

std::uint32_t CSimFirmwareImage::Crc32(std::span<const Byte> bytes) {
    // Built once, on the first call. Entry n is byte n run through eight shift steps with the
    // reflected polynomial.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    // The register starts at all ones and is inverted at the end, so an empty body gives 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (Byte b : bytes) {
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

std::vector<Byte> CSimFirmwareImage::Make(std::span<const Byte> body) {
    // Sized once: growing the header by insert trips a false array-bounds warning in GCC 12.
    std::vector<Byte> image(kHeaderSize + body.size(), Byte{0xFF});
    std::copy(kMagic.begin(), kMagic.end(), image.begin());
    Put32(image, 4, static_cast<std::uint32_t>(body.size()));
    Put32(image, 8, Crc32(body));
    std::copy(body.begin(), body.end(), image.begin() + kHeaderSize);
    return image;
}

std::vector<Byte> CSimFirmwareImage::Factory() {
    // Some program-like bytes: 48 KB from a fixed linear congruential sequence.
    std::vector<Byte> body(0xC000);
    std::uint32_t x = 0x1180u;
    for (Byte& b : body) {
        // Unsigned arithmetic wraps modulo 2^32. Each byte is bits 16..23 of the state, so every
        // run yields the same body and checksum.
        x = x * 1103515245u + 12345u;
        b = static_cast<Byte>(x >> 16);
    }
    return Make(body);
}

bool CSimFirmwareImage::Bootable(const CSimFlash& flash) {
    std::array<Byte, kHeaderSize> header{};
    flash.ReadMapped(kHeaderAddress, header);
    if (!std::equal(kMagic.begin(), kMagic.end(), header.begin())) {
        return false;
    }
    const std::uint32_t length = Get32(header, 4);
    // Checked before allocating, so a damaged length field cannot make the body read run past the
    // program area.
    if (length > kMaxBodyLength) {
        return false;
    }
    std::vector<Byte> body(length);
    // ReadMapped, unlike Read, may span several flash blocks, which a body of more than one block
    // needs.
    flash.ReadMapped(kHeaderAddress + kHeaderSize, body);
    return Crc32(body) == Get32(header, 8);
}
