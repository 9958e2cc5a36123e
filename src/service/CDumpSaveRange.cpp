/*
 * Holds an ordered address pair and hands the memory between the two addresses to a sink in
 * pieces. Save asks the reader for whole 32-byte units but passes on only the bytes inside the
 * range, then advances the address by the full request.
 */
#include "service/CDumpSaveRange.h"

#include <algorithm>
#include <cstdio>

#include "service/HexText.h"

CDumpSaveRange::CDumpSaveRange(std::uint32_t first, std::uint32_t second)
    : start_(std::min(first, second)), end_(std::max(first, second)) {}

std::optional<CDumpSaveRange> CDumpSaveRange::FromTexts(std::string_view first,
                                                        std::string_view second) {
    const auto a = HexText::ParseAddress(first);
    const auto b = HexText::ParseAddress(second);
    if (!a || !b) {
        return std::nullopt;
    }
    return CDumpSaveRange(*a, *b);
}

std::string CDumpSaveRange::FileName() const {
    char name[32];
    // Eight upper-case hex digits each; for example, 0x1000 to 0x1200 gives 00001000_00001200.dat.
    std::snprintf(name, sizeof name, "%08X_%08X.dat", start_, end_);
    return name;
}

void CDumpSaveRange::Save(const Reader& read, const Sink& sink, const Progress& progress) const {
    const std::uint64_t total = Length();
    // 64-bit so that a range ending at the top of the address space cannot wrap.
    std::uint64_t address = start_;
    std::uint64_t remaining = total;
    CMsgBuffer buffer;
    while (remaining > 0) {
        const auto keep =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, kPieceSize));
        // Rounds up: a last piece of 40 bytes requests 64 and keeps 40, while a 256-byte piece
        // requests exactly 256.
        const std::uint32_t request = (keep + kRequestUnit - 1) / kRequestUnit * kRequestUnit;
        buffer.SetSize(request);
        buffer.Fill(0);
        read(static_cast<std::uint32_t>(address), buffer);
        sink(std::span<const Byte>(buffer.Data(), keep));
        address += request;
        remaining -= keep;
        if (progress) {
            progress(total - remaining, total);
        }
    }
}
