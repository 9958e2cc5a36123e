/*
 * Saves the scanner's written RAM pages as one flat file of records and reads them back. Save
 * writes the map in ascending address order; Load reverses that and rejects the whole file at the
 * first bad record.
 */
#include "sim/CSimRamFile.h"

#include <iterator>
#include <vector>

#include "sim/SimFiles.h"

namespace {

constexpr std::size_t kPageBytes = 4096;
// One record is 4 address bytes plus one page, 4100 bytes, so a two-page file is 8200 bytes long.
constexpr std::size_t kRecordBytes = 4 + kPageBytes;
constexpr std::uint32_t kRamStart = 0x20000000u;
constexpr std::uint32_t kRamEnd = 0x20080000u;

}  // namespace

void CSimRamFile::Save(const std::filesystem::path& folder, const Pages& pages) {
    const std::filesystem::path path = folder / kFileName;
    // No pages remove the file rather than leave an empty one; a failed removal is ignored.
    if (pages.empty()) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return;
    }
    std::vector<Byte> bytes;
    bytes.reserve(pages.size() * kRecordBytes);
    for (const auto& [address, page] : pages) {
        // Low byte first: address 0x20001000 goes out as 00 10 00 20.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<Byte>(address >> shift));
        }
        bytes.insert(bytes.end(), page.begin(), page.end());
    }
    SimFiles::WriteAtomically(path, bytes);
}

CSimRamFile::Pages CSimRamFile::Load(const std::filesystem::path& folder) {
    const std::optional<std::string> text = SimFiles::ReadText(folder / kFileName);
    if (!text) {
        return {};
    }
    const std::string& bytes = *text;
    if (bytes.size() % kRecordBytes != 0) {
        return {};
    }
    Pages pages;
    for (std::size_t at = 0; at < bytes.size(); at += kRecordBytes) {
        std::uint32_t address = 0;
        for (int i = 0; i < 4; ++i) {
            address |= std::uint32_t{static_cast<std::uint8_t>(bytes[at + i])} << (8 * i);
        }
        // One bad address drops every page already read, not just that record.
        if (address < kRamStart || address >= kRamEnd || address % kPageBytes != 0) {
            return {};
        }
        auto& page = pages[address];
        for (std::size_t i = 0; i < kPageBytes; ++i) {
            page[i] = static_cast<std::uint8_t>(bytes[at + 4 + i]);
        }
    }
    return pages;
}
