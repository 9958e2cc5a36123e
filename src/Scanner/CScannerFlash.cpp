// The scanner object's flash access: erasing blocks and writing and reading flash records in
// the pieces the device takes.
#include "Scanner/CScanner.h"

#include <algorithm>

#include "Scanner/adjust/AdjustFormat.h"
#include "commands/FlashCommands.h"
#include "commands/IssueCommand.h"

using adjust::Format;

// ---- Flash ----------------------------------------------------------------------------

void CScanner::EraseBlock(std::uint32_t address) {
    commands::Issue(*this, commands::EraseFlashBlock(address));
}

void CScanner::EraseBlock(const CAddressData& record) {
    // Erases by the record's start address only; its length plays no part.
    EraseBlock(record.Address());
}

std::size_t CScanner::FlashPieceLength(std::uint32_t address, std::size_t remaining) const {
    // A piece never exceeds kFlashChunkSize or the bytes left; without a flash map that cap is the
    // whole rule.
    std::size_t n = std::min(kFlashChunkSize, remaining);
    const CFlashMap* map = GetFlashMap();
    if (map == nullptr) {
        return n;
    }
    // The block list ends at the first block of size zero.
    for (int index = 0; map->BlockSize(index) != 0; ++index) {
        const std::uint64_t start = map->BlockStart(index);
        const std::uint64_t end = start + map->BlockSize(index);
        if (address >= start && address < end) {
            // Inside a block the piece stops at the block end: block 0x1000 of size 0x1000 and
            // address 0x1F00 give at most 0x100.
            return std::min<std::size_t>(n, static_cast<std::size_t>(end - address));
        }
    }
    // Outside every block (the memory around the flash) the scanner decides; the piece
    // still must not run into the next block.
    for (int index = 0; map->BlockSize(index) != 0; ++index) {
        const std::uint64_t start = map->BlockStart(index);
        // Picks the nearest block start closer than the current piece length, so the piece ends
        // right before it.
        if (start > address && start - address < n) {
            n = static_cast<std::size_t>(start - address);
        }
    }
    return n;
}

void CScanner::WriteChunks(std::uint32_t address, const CMsgBuffer& buffer) {
    // Same piece splitting as WriteFlash but without progress texts; an empty buffer sends
    // nothing.
    for (std::size_t done = 0; done < buffer.Size();) {
        const std::size_t n = FlashPieceLength(address, buffer.Size() - done);
        const auto cdb = commands::WriteFlash(address, static_cast<std::uint32_t>(n));
        DataOut(cdb, buffer.Data() + done, n);
        address += static_cast<std::uint32_t>(n);
        done += n;
    }
}

void CScanner::WriteFlash(const CAddressData& record) {
    std::uint32_t address = record.Address();
    const std::size_t length = record.Length();
    for (std::size_t done = 0; done < length;) {
        const std::size_t n = FlashPieceLength(address, length - done);
        DataOut(commands::WriteFlash(address, static_cast<std::uint32_t>(n)), record.Data() + done,
                n);
        // The text shows the bytes written before this piece, since done is advanced only
        // afterwards.
        PostProgress("Write Flash :" + Format("addres 0x%x , write %zu/%zu[byte]",
                                              static_cast<unsigned>(address), done, length));
        address += static_cast<std::uint32_t>(n);
        done += n;
    }
}

void CScanner::EraseAndWriteFlash(const CAddressData& record) {
    // Flash must be erased before it is written, so the erase comes first.
    EraseBlock(record);
    WriteFlash(record);
}

void CScanner::ReadFlash(CAddressData& record) {
    std::uint32_t address = record.Address();
    const std::size_t length = record.Length();
    for (std::size_t done = 0; done < length;) {
        // Reads into the record's own storage in place, split into the same pieces as writing.
        const std::size_t n = FlashPieceLength(address, length - done);
        DataIn(commands::ReadFlash(address, static_cast<std::uint32_t>(n)), record.Data() + done,
               n);
        PostProgress("Read Flash :" + Format("addres 0x%x , read %zu/%zu[byte]",
                                             static_cast<unsigned>(address), done, length));
        address += static_cast<std::uint32_t>(n);
        done += n;
    }
}
