/*
 * Copies an adjustment data file into the scanner's flash. Write first puts the scanner into boot
 * mode if it is not already there, then checks that the scanner answers. It reads the file under
 * the flash file limit and trims it to kAreaSize. It then walks the flash map's blocks and writes
 * only the part of each block that overlaps the area starting at kAreaStart. Each piece is erased,
 * written, read back after a wait and compared before the next block is touched, so a mismatch
 * throws after earlier blocks are already written.
 */
#include "Scanner/adjust/CAdjustDataWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>
#include <vector>

#include "Scanner/CAddressData.h"
#include "Scanner/CFlashMap.h"
#include "Scanner/CScannerCorvid.h"
#include "base/CInputFile.h"
#include "base/Translate.h"
#include "device/CCmdError.h"

CAdjustDataWriter::CAdjustDataWriter(CScannerCorvid& scanner)
    : CAdjustProcedure(scanner), waits_(Waits()) {}

std::size_t CAdjustDataWriter::Write(const std::filesystem::path& file) {
    Log("CScanner::WriteAdjustDataToScanner Start\r\n");
    if (!s_.IsBootMode()) {
        Log("change boot mode\r\n");
        ProgressOnly("Change Boot Mode...");
        s_.ChangeBootMode();
        // The wait gives the scanner time to come up in its boot program before the next command
        // reaches it.
        s_.WaitClock().SleepFor(waits_.bootSwitch);
        Log("change boot mode OK\r\n");
    }
    ProgressOnly("Touch Scanner...");
    s_.TestUnitReadyQuiet();
    Log("touch scanner OK\r\n");

    // A folder opens for reading here, but it is no file to write; say so as the open would.
    if (std::error_code ignored; std::filesystem::is_directory(file, ignored)) {
        throw CCmdError(std::strerror(EISDIR));
    }
    const CInputFile::Result read = CInputFile::Read(file, CInputFile::kFlashFileLimit);
    if (!read.Ok()) {
        // An operating-system error text is preferred over the reader's own reason, and either is
        // cut to at most 255 characters.
        throw CCmdError(
            (read.systemCode != 0 ? std::string(std::strerror(read.systemCode)) : read.reason)
                .substr(0, 255));
    }
    Log("AdjDataFile read OK\r\n");
    // An empty file fails here, before any flash is erased.
    if (read.contents.empty()) {
        throw CCmdError(TranslateText("no memory"));
    }
    std::vector<std::uint8_t> data(read.contents.begin(), read.contents.end());
    Log("make AdjData OK\r\n");
    Log("read AdjDataFile OK\r\n");
    // A file longer than the area is cut, so a 600 KiB file writes only its first 0x80000 bytes,
    // and a shorter file keeps its own length.
    data.resize(std::min(data.size(), kAreaSize));

    const CFlashMap* map = s_.GetFlashMap();
    if (map == nullptr) {
        throw CCmdError(TranslateText("no flash data"));
    }
    const std::uint64_t blockStart = kAreaStart;
    const std::uint64_t blockEnd = blockStart + data.size();
    std::size_t written = 0;
    // The walk ends at the first index whose block size is 0.
    for (int index = 0; map->BlockSize(index) != 0; ++index) {
        const std::uint64_t start = map->BlockStart(index);
        const std::uint64_t end = start + map->BlockSize(index);
        // Example: a block at 0x10070000 of size 0x20000 ends at 0x10090000, so with a full area
        // from = 0x10080000 and to = 0x10090000, giving a piece of 0x10000 bytes taken from data
        // offset 0.
        const std::uint64_t from = std::max(start, blockStart);
        const std::uint64_t to = std::min(end, blockEnd);
        if (from >= to) {
            continue;
        }
        const CAddressData piece(static_cast<std::uint32_t>(from),
                                 data.data() + (from - blockStart),
                                 static_cast<std::size_t>(to - from));
        ProgressOnly("Write Flash ...");
        s_.EraseAndWriteFlash(piece);
        Log("write flash OK\r\n");
        ProgressOnly("Read Flash ...");
        s_.WaitClock().SleepFor(waits_.beforeReadBack);
        // The read-back covers the same address and length as the piece just written, so the
        // comparison below checks exactly that range.
        CAddressData readBack(piece.Address(), nullptr, piece.Length());
        s_.ReadFlash(readBack);
        Log("read flash OK\r\n");
        ProgressOnly("Compare data...");
        if (!std::equal(piece.Data(), piece.Data() + piece.Length(), readBack.Data())) {
            throw CCmdError(TranslateText("adjust data file doesn't correspond with read data"));
        }
        // Only verified bytes are counted, so the result is smaller than the trimmed file whenever
        // the map's blocks leave part of the area uncovered.
        written += piece.Length();
    }
    Log("CScanner::WriteAdjustDataToScanner End\r\n");
    return written;
}
