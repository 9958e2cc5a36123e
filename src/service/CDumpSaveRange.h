#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/CMsgBuffer.h"

// An address range of scanner memory saved to a file of raw bytes, as the Restore window
// (and `hxd118ctl mem save`) does it. The range is [start, end): the byte at the end address
// is not saved. Reads go out in pieces of at most 256 bytes, each request rounded up to a
// multiple of 32 bytes (memory is read in whole 32-byte units); only the
// wanted bytes are kept.
class CDumpSaveRange {
public:
    static constexpr std::uint32_t kPieceSize = 256;
    static constexpr std::uint32_t kRequestUnit = 32;

    // Reads buffer.Size() bytes of scanner memory at address into buffer (a ReadBuffer).
    using Reader = std::function<void(std::uint32_t address, CMsgBuffer& buffer)>;
    // Receives the bytes to store, in order.
    using Sink = std::function<void(std::span<const Byte> bytes)>;
    // Told after each piece: bytes stored so far and the total.
    using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

    // The two addresses in either order: the smaller becomes the start.
    CDumpSaveRange(std::uint32_t first, std::uint32_t second);
    // Both texts read with the Restore window's hex rule; nothing when either is invalid.
    static std::optional<CDumpSaveRange> FromTexts(std::string_view first, std::string_view second);

    std::uint32_t Start() const { return start_; }
    std::uint32_t End() const { return end_; }
    std::uint32_t Length() const { return end_ - start_; }

    // The proposed file name "%08X_%08X.dat" (start, end).
    std::string FileName() const;

    // Reads the range piece by piece and hands the kept bytes to the sink. A failing read
    // (the reader's exception) ends the save at that piece; earlier pieces stay delivered.
    void Save(const Reader& read, const Sink& sink, const Progress& progress = {}) const;

private:
    std::uint32_t start_;
    std::uint32_t end_;
};
