/*
 * Shows one read of scanner memory as a hex listing and keeps the address and size in the profile.
 * Open loads both values and keeps copies of them. Load parses the address, reads the clamped size
 * and formats the bytes. Close writes back only what differs from those copies, so Open must run
 * first for that comparison to mean anything.
 */
#include "service/CMemoryDumpLogic.h"

#include <algorithm>
#include <cstdio>

#include "Scanner/CScanner.h"
#include "base/CProfileStore.h"
#include "device/CCmdError.h"
#include "service/HexText.h"

namespace {
// A size from a hand-edited profile must not ask for more than one read can carry.
constexpr std::int32_t kLargestDumpSize = 0x10000;
}  // namespace

CMemoryDumpLogic::CMemoryDumpLogic(CScanner& scanner, CProfileStore& profile)
    : scanner_(scanner), profile_(profile) {}

void CMemoryDumpLogic::Open() {
    startAddress_ = profile_.GetString(kSection, "Start Address", "");
    loadedStartAddress_ = startAddress_;
    dumpSize_ = profile_.GetInt(kSection, "Dump Memory Size", kDefaultDumpSize);
    loadedDumpSize_ = dumpSize_;
}

// The size is clamped to 0..0x10000, so a profile size of 100000 reads 65536 bytes. A size of 0 or
// less sends nothing, then empties the listing and still takes the address.
const std::string& CMemoryDumpLogic::Load(std::string_view addressText) {
    const auto address = HexText::ParseAddress(addressText);
    if (!address) {
        listing_.clear();
        return listing_;
    }
    const std::int32_t size = std::clamp(dumpSize_, std::int32_t{0}, kLargestDumpSize);
    CMsgBuffer buffer(static_cast<std::size_t>(size));
    try {
        if (size > 0) {
            scanner_.ReadBuffer(*address, buffer);
        }
    } catch (const CCmdError&) {
        // The listing keeps what it showed; the window says nothing.
        return listing_;
    }
    // The listing and the address are replaced only once the read has succeeded.
    listing_ = FormatListing(buffer.Bytes());
    startAddress_ = std::string(addressText);
    return listing_;
}

void CMemoryDumpLogic::Close() {
    if (dumpSize_ != loadedDumpSize_) {
        profile_.SetInt(kSection, "Dump Memory Size", dumpSize_);
        // The copy is updated so that a second Close writes nothing again.
        loadedDumpSize_ = dumpSize_;
    }
    if (startAddress_ != loadedStartAddress_) {
        profile_.SetString(kSection, "Start Address", startAddress_);
        loadedStartAddress_ = startAddress_;
    }
}

// For bytes 00..0F it gives "00 01 02 03 04 05 06 07-08 09 0A 0B 0C 0D 0E 0F\r\n". A count that is
// not a multiple of 8 ends with a blank.
std::string CMemoryDumpLogic::FormatListing(std::span<const Byte> bytes) {
    std::string listing;
    listing.reserve(bytes.size() * 3 + bytes.size() / 8 * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char text[4];
        std::snprintf(text, sizeof text, "%02X ", bytes[i]);
        listing += text;
        const std::size_t count = i + 1;
        if (count % 8 == 0) {
            while (!listing.empty() && listing.back() == ' ') {
                listing.pop_back();
            }
            listing += count % 16 == 0 ? "\r\n" : "-";
        }
    }
    return listing;
}
