/*
 * Registers the mem read, mem write, mem save and flash read commands. Each parses its words and
 * records the bytes it touches as the context's address text, so that a refusal can name them,
 * before it calls the scanner. Read and write take Hardware-window hex and a width of 1, 2 or 4,
 * which picks the byte, word or long scanner call. The two saving commands open a CCtlOutputFile
 * before the scanner works, write to it in chunks under a progress display, and commit it only
 * after the whole range was read.
 */
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "Scanner/CAddressData.h"
#include "Scanner/CFlashMap.h"
#include "Scanner/CScannerCorvid.h"
#include "cli/CCtlArguments.h"
#include "cli/CCtlContext.h"
#include "cli/CCtlOutputFile.h"
#include "cli/CCtlUsageError.h"
#include "cli/CtlCommands.h"
#include "cli/CtlParse.h"
#include "service/CDumpSaveRange.h"
#include "service/HexText.h"

namespace ctl {

namespace {

// No width word means a byte. Only the exact words 1, 2 and 4 pass, so "04" or "8" is a usage
// error.
int ParseWidth(const std::optional<std::string>& text) {
    if (!text) {
        return 1;
    }
    if (*text == "1" || *text == "2" || *text == "4") {
        // The single digit's character code minus '0' is the width.
        return (*text)[0] - '0';
    }
    throw CCtlUsageError("invalid width '" + *text + "' (expected 1, 2 or 4)");
}

// value_hex has two hex digits per byte of width: two for a byte, four for a word, eight for a
// double word.
nlohmann::json MemoryResult(std::uint32_t address, int width, std::uint32_t value) {
    return {{"address", address},
            {"address_hex", HexText::Format(address, 8)},
            {"width", width},
            {"value", value},
            {"value_hex", HexText::Format(value, width * 2)}};
}

// The text form, for example "20000000h: 1Fh" for a byte.
std::string MemoryText(std::uint32_t address, int width, std::uint32_t value) {
    return HexText::Format(address, 8) + "h: " + HexText::Format(value, width * 2) + "h\n";
}

// "20000000h-20000003h" (or one address): the bytes a command touches, for a refusal of its
// address.
std::string RangeText(std::uint64_t first, std::uint64_t length) {
    // last is the final byte touched. A first of 20000000h with length 4 gives 20000003h; a length
    // of 0 or 1 gives first alone, which is printed as a single address.
    const std::uint64_t last = first + (length == 0 ? 0 : length - 1);
    if (last == first) {
        return HexText::Format(static_cast<std::uint32_t>(first), 8) + "h";
    }
    return HexText::Format(static_cast<std::uint32_t>(first), 8) + "h-" +
           HexText::Format(static_cast<std::uint32_t>(last), 8) + "h";
}

// The addresses the scanner's flash map covers ("10000000h-100FFFFFh"); empty when the
// scanner has no map.
std::string FlashExtent(const CScannerCorvid& scanner) {
    const CFlashMap* map = scanner.GetFlashMap();
    // A map whose first block has size zero counts as no map, because a block size of zero ends
    // the block list.
    if (map == nullptr || map->BlockSize(0) == 0) {
        return "";
    }
    std::uint64_t first = map->BlockStart(0);
    std::uint64_t end = first;
    // Blocks are walked up to the first zero size, keeping the smallest start and the largest end.
    // Blocks in any order therefore give the whole span, with any gaps between them inside it.
    for (int index = 0; map->BlockSize(index) != 0; ++index) {
        const std::uint64_t start = map->BlockStart(index);
        first = std::min(first, start);
        end = std::max(end, start + map->BlockSize(index));
    }
    // end is one past the last byte, so end - first is a length and RangeText prints end - 1 as
    // the last address.
    return RangeText(first, end - first);
}

void SetMemoryContext(CCtlContext& context, std::uint64_t address, std::uint64_t length) {
    context.SetAddressContext("memory " + RangeText(address, length));
}

void MemRead(CCtlContext& context, const CCtlArguments& arguments) {
    const std::uint32_t address = ParseHardwareHex(arguments.At(0), "ADDR");
    const int width = ParseWidth(arguments.Optional(1));
    CScannerCorvid& scanner = context.Scanner();
    // The context is set before the access, so that a refused address is reported with every byte
    // the access covers.
    SetMemoryContext(context, address, static_cast<std::uint64_t>(width));
    std::uint32_t value = 0;
    // ParseWidth returns only 1, 2 or 4, so the default case is the double word.
    switch (width) {
        case 1:
            value = scanner.ReadMemoryByte(address);
            break;
        case 2:
            value = scanner.ReadMemoryWord(address);
            break;
        default:
            value = scanner.ReadMemoryLong(address);
            break;
    }
    context.Print(MemoryResult(address, width, value), MemoryText(address, width, value));
}

void MemWrite(CCtlContext& context, const CCtlArguments& arguments) {
    const std::uint32_t address = ParseHardwareHex(arguments.At(0), "ADDR");
    const std::uint32_t value = ParseHardwareHex(arguments.At(1), "VALUE");
    const int width = ParseWidth(arguments.Optional(2));
    CScannerCorvid& scanner = context.Scanner();
    SetMemoryContext(context, address, static_cast<std::uint64_t>(width));
    // As the Hardware window does: the value's low byte, low word or all of it.
    std::uint32_t written = value;
    switch (width) {
        case 1:
            written = value & 0xFF;
            scanner.WriteMemoryByte(address, static_cast<Byte>(written));
            break;
        case 2:
            written = value & 0xFFFF;
            scanner.WriteMemoryWord(address, static_cast<std::uint16_t>(written));
            break;
        default:
            // A double word keeps all 32 bits, so there is nothing to mask.
            scanner.WriteMemoryLong(address, value);
            break;
    }
    context.Print(MemoryResult(address, width, written),
                  "wrote " + MemoryText(address, width, written));
}

// Far more than the whole flash map or any memory area; a larger range is a typing error
// that would otherwise fill the disk.
constexpr std::uint64_t kMaxFileRead = 0x1000000;

// FILE may name a folder: the range's own file name "%08X_%08X.dat" is used inside it.
std::filesystem::path SaveTarget(const std::optional<std::string>& given,
                                 const std::string& proposedName) {
    // Without FILE, the range's own name is returned as a relative path, which lands in the
    // current folder.
    if (!given) {
        return proposedName;
    }
    std::filesystem::path path(*given);
    std::error_code error;
    // A failure of is_directory, such as a path that does not exist, is kept in error and reads as
    // "not a folder", so the path falls through to the checks below.
    if (std::filesystem::is_directory(path, error)) {
        return path / proposedName;
    }
    // "dumps/" names a folder even before it exists; make it, as the name promises one.
    if (!given->empty() && given->back() == '/') {
        // The folder is made with its parents; a failure stops the command before the scanner is
        // used.
        std::filesystem::create_directories(path, error);
        if (error) {
            throw std::runtime_error("cannot create the folder " + path.string() + ": " +
                                     error.message());
        }
        return path / proposedName;
    }
    // Anything else is a file path, used exactly as given.
    return path;
}

void MemSave(CCtlContext& context, const CCtlArguments& arguments) {
    const std::uint32_t first = ParseAddressHex(arguments.At(0), "START");
    const std::uint32_t second = ParseAddressHex(arguments.At(1), "END");
    // The range is built from both addresses as typed; the help text allows either order, and
    // Start, End and Length come from the range object.
    const CDumpSaveRange range(first, second);
    const std::filesystem::path target = SaveTarget(arguments.Optional(2), range.FileName());

    nlohmann::json result = {{"start", range.Start()},
                             {"end", range.End()},
                             {"length", range.Length()},
                             {"file", nullptr}};
    const std::string rangeText =
        HexText::Format(range.Start(), 8) + "h-" + HexText::Format(range.End(), 8) + "h";
    // With a zero length, the result keeps "file" as null and the command returns before the file
    // is opened or the scanner is touched.
    if (range.Length() == 0) {
        // The byte at the end address is never included, so there is nothing to save.
        context.Print(result, "The range " + rangeText + " is empty; no file written.\n");
        return;
    }
    // The size limit is checked before the file is opened, so a range that is too large leaves
    // nothing behind.
    if (range.Length() > kMaxFileRead) {
        throw CCtlUsageError("the range " + rangeText + " is larger than " +
                             std::to_string(kMaxFileRead) + " bytes (16 MiB)");
    }
    // Opened first, so that a path that cannot be written fails before the scanner works.
    CCtlOutputFile file(target);
    CScannerCorvid& scanner = context.Scanner();
    SetMemoryContext(context, range.Start(), range.Length());
    {
        auto progress = context.Progress("Saving " + rangeText);
        // Save drives the whole copy through three callbacks: one reads a chunk at an address into
        // a buffer, one appends the bytes to the file, and one reports the bytes done out of the
        // total.
        range.Save(
            [&](std::uint32_t address, CMsgBuffer& buffer) { scanner.ReadBuffer(address, buffer); },
            [&](std::span<const Byte> bytes) { file.Write(bytes); },
            [&](std::uint64_t done, std::uint64_t total) { progress->Update(done, total); });
    }
    // This point is reached only when Save returned without throwing, so a read that fails
    // part-way never commits the file.
    file.Commit();
    result["file"] = target.string();
    context.Print(result, "Saved " + std::to_string(range.Length()) + " bytes of " + rangeText +
                              " to " + target.string() + "\n");
}

void FlashRead(CCtlContext& context, const CCtlArguments& arguments) {
    const std::uint32_t address = ParseAddressHex(arguments.At(0), "ADDR");
    // LENGTH must lie between 1 and kMaxFileRead, so a zero-length flash read is a usage error
    // rather than an empty file.
    const auto length = ParseLength(arguments.At(1), "LENGTH", 1, kMaxFileRead);
    const std::filesystem::path target(arguments.At(2));
    // The sum is computed in 64 bits because length is 64-bit. 0xFFFFFFF0 plus 0x20 exceeds 2^32
    // and is refused, while a range ending exactly at FFFFFFFFh passes.
    if (address + length > 0x100000000ULL) {
        throw CCtlUsageError("ADDR + LENGTH runs past the end of the address space");
    }

    // As with mem save, the output file is opened before the scanner is reached.
    CCtlOutputFile file(target);
    CScannerCorvid& scanner = context.Scanner();
    // When the scanner has a flash map, its extent is added to the address text, so a refused read
    // also shows where flash lies.
    const std::string extent = FlashExtent(scanner);
    context.SetAddressContext("flash " + RangeText(address, length) +
                              (extent.empty() ? "" : "; the flash blocks lie in " + extent));
    {
        auto progress = context.Progress("Reading flash");
        // Stretches of 64 KiB, each read by the scanner object in its own pieces, so that
        // progress shows while the read runs and its progress texts do not pile up.
        constexpr std::uint64_t kStretch = 0x10000;
        for (std::uint64_t done = 0; done < length;) {
            // The last stretch is whatever is left: 0x18000 bytes are read as 0x10000 and then
            // 0x8000.
            const auto size = static_cast<std::size_t>(std::min(kStretch, length - done));
            // Each record starts at the running address and asks for size bytes; the nullptr
            // passes no data of its own to the record.
            CAddressData record(static_cast<std::uint32_t>(address + done), nullptr, size);
            scanner.ReadFlash(record);
            // The progress texts queued by this stretch's read are dropped right after it, so they
            // do not pile up across stretches.
            scanner.ProgressQueue().Empty();
            file.Write(record.Buffer().Bytes());
            done += size;
            // Progress is updated after each stretch is written, counted in bytes out of the full
            // length.
            progress->Update(done, length);
        }
    }
    file.Commit();
    context.Print({{"address", address}, {"length", length}, {"file", target.string()}},
                  "Saved " + std::to_string(length) + " bytes of flash from " +
                      HexText::Format(address, 8) + "h to " + target.string() + "\n");
}

}  // namespace

std::vector<CCtlCommand> MemoryCommands() {
    // This help text is shared by mem read and mem write, and each appends its own JSON line.
    const std::string hardwareHex =
        "ADDR and VALUE are hex digits only (1a, 1A00; no 0x prefix, no h suffix); only the\n"
        "last eight digits count. The width is 1 (byte, the default), 2 (word) or 4 (double\n"
        "word); multi-byte values are big-endian in scanner memory.\n";
    const std::string memoryJson = "JSON: address, address_hex, width, value, value_hex.";
    std::vector<CCtlCommand> commands;
    commands.push_back({{"mem", "read"},
                        "ADDR [1|2|4]",
                        "read a byte, word or double word of memory",
                        hardwareHex + memoryJson,
                        {},
                        1,
                        2,
                        MemRead});
    // mem read, mem write and mem save each require the level that offers the Hardware action.
    commands.back().level = CCtlLevelRequirement::Offering(LevelAction::Hardware);
    commands.push_back({{"mem", "write"},
                        "ADDR VALUE [1|2|4]",
                        "write a byte, word or double word of memory",
                        hardwareHex +
                            "A value wider than the width keeps its low byte or word (1FF as a "
                            "byte writes FF).\n" +
                            memoryJson,
                        {},
                        2,
                        3,
                        MemWrite});
    commands.back().level = CCtlLevelRequirement::Offering(LevelAction::Hardware);
    commands.push_back(
        {{"mem", "save"},
         "START END [FILE]",
         "save memory from START up to END to a file",
         "START and END are hex (1000, 0x1000 and 1000h alike), in either order. The file\n"
         "holds exactly END - START raw bytes, read 256 bytes at a time. FILE defaults to\n"
         "START_END.dat (\"%08X_%08X.dat\") in the current folder; a folder as FILE gets that\n"
         "name inside it (a FILE ending in / is a folder, made when missing). At most\n"
         "16 MiB. An empty range writes no file. The file appears only when the whole range\n"
         "was read. Progress shows on standard error when it is a terminal.\n"
         "JSON: start, end, length, file (null when nothing was written).",
         {},
         2,
         3,
         MemSave});
    commands.back().level = CCtlLevelRequirement::Offering(LevelAction::Hardware);
    commands.push_back(
        {{"flash", "read"},
         "ADDR LENGTH FILE",
         "save flash contents to a file",
         "ADDR is hex (100F8000, 0x100F8000 or 100F8000h); LENGTH is decimal or hex\n"
         "with 0x, at most 16 MiB. Reads go out in pieces of at most 1024 bytes that\n"
         "end at flash block boundaries. Progress shows on standard error when it is\n"
         "a terminal.\n"
         "JSON: address, length, file.",
         {},
         3,
         3,
         FlashRead});
    return commands;
}

}  // namespace ctl
