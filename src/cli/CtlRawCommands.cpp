/*
 * Registers the raw pass-through command, which joins its words into one hex command block of 6,
 * 10 or 12 bytes. It sends the block to the scanner with no data phase, with a data-in phase of
 * --in bytes, or with a data-out phase of hex bytes or a file's contents. A short data-in
 * transfer, reported as NO SENSE with incorrect length, is trimmed to the bytes that arrived. Any
 * other CCmdError is printed with its sense fields in text mode and then rethrown. On success the
 * block, the direction and the length are printed, with a hex dump of any data received.
 */
#include <filesystem>
#include <iterator>
#include <sstream>

#include "Scanner/CScannerCorvid.h"
#include "base/CInputFile.h"
#include "cli/CCtlArguments.h"
#include "cli/CCtlContext.h"
#include "cli/CCtlLevelRequirement.h"
#include "cli/CCtlUsageError.h"
#include "cli/CtlCommands.h"
#include "cli/CtlParse.h"
#include "device/CCmdError.h"
#include "service/HexText.h"

namespace ctl {

namespace {

// Larger than any data phase of the scanner's vocabulary (image reads use 1 MiB).
constexpr std::uint64_t kMaxRawData = 0x1000000;

// Only the low four bits of the key index the sixteen names, so a key byte with higher bits set
// still finds a name.
const char* SenseKeyName(Byte key) {
    static constexpr const char* kNames[16] = {
        "NO SENSE",       "RECOVERED ERROR", "NOT READY",      "MEDIUM ERROR",
        "HARDWARE ERROR", "ILLEGAL REQUEST", "UNIT ATTENTION", "DATA PROTECT",
        "BLANK CHECK",    "VENDOR SPECIFIC", "COPY ABORTED",   "ABORTED COMMAND",
        "RESERVED",       "VOLUME OVERFLOW", "MISCOMPARE",     "RESERVED"};
    return kNames[key & 0x0F];
}

// Two hex digits per byte, with one space between bytes and none at the ends: {12h, 00h} gives "12
// 00".
std::string HexBytes(std::span<const Byte> bytes) {
    std::string text;
    for (const Byte b : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += HexText::Format(b, 2);
    }
    return text;
}

// Sixteen bytes a line: offset, hex, and the printable characters.
std::string HexDump(std::span<const Byte> bytes) {
    std::ostringstream dump;
    // Each line starts with its offset in eight hex digits, which counts from zero in steps of 16.
    for (std::size_t line = 0; line < bytes.size(); line += 16) {
        dump << HexText::Format(static_cast<std::uint32_t>(line), 8) << "  ";
        std::string printable;
        for (std::size_t i = line; i < line + 16; ++i) {
            if (i < bytes.size()) {
                dump << HexText::Format(bytes[i], 2) << ' ';
                // Only the bytes 20h to 7Eh are shown as themselves; every other byte appears as
                // '.'.
                printable +=
                    bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
            } else {
                // Three spaces stand in for each missing byte, so the printable column still lines
                // up on a short last line.
                dump << "   ";
            }
            // An extra space after the eighth byte splits each line into two groups of eight.
            if (i == line + 7) {
                dump << ' ';
            }
        }
        dump << " |" << printable << "|\n";
    }
    return dump.str();
}

std::vector<Byte> DataToSend(const std::string& text) {
    // Hex when the text reads as hex bytes; otherwise the name of a file to send. A file
    // whose name looks like hex is given as ./NAME.
    if (IsHexBytes(text)) {
        return ParseHexBytes(text, "DATA");
    }
    // The file is read up to kMaxRawData bytes.
    const CInputFile::Result file = CInputFile::Read(text, kMaxRawData);
    // A missing file gets its own message, saying the word is neither hex nor a file; any other
    // read failure passes on the file's own error text.
    if (file.status == CInputFile::Status::Missing) {
        throw CCtlUsageError("--out '" + text + "' is neither hex bytes nor a readable file");
    }
    if (!file.Ok()) {
        throw CCtlUsageError("--out " + file.error + "; give hex bytes or a file to send");
    }
    std::vector<Byte> bytes(file.contents.begin(), file.contents.end());
    return bytes;
}

void PrintFailure(CCtlContext& context, const std::string& cdbText, const CCmdError& error) {
    // In JSON mode nothing is printed here, and the rethrown error is left to report the failure.
    if (context.Options().json) {
        return;  // the error object on standard output carries the sense
    }
    std::ostringstream text;
    text << "Command " << cdbText << " failed\n";
    if (error.IsScsiError()) {
        const std::vector<Byte> sense = error.SenseBytes();
        text << "Sense key:   " << HexText::Format(error.SenseKey(), 1) << "h "
             << SenseKeyName(error.SenseKey()) << '\n'
             << "ASC/ASCQ:    " << HexText::Format(error.Asc(), 2) << "h/"
             << HexText::Format(error.Ascq(), 2) << "h\n"
             << "Information: " << HexText::Format(error.Information(), 8) << "h"
             << (error.HasIncorrectLength() ? " (incorrect length)" : "") << '\n'
             << "Sense data:  " << HexBytes(std::span(sense).first(CCmdError::kSenseSize)) << '\n';
    }
    // The message line is printed for every failure, whether or not sense data came with it.
    text << "Message:     " << error.Text() << '\n';
    context.Out() << text.str();
}

void Raw(CCtlContext& context, const CCtlArguments& arguments) {
    std::string cdbText;
    // The words are joined with single spaces, so a block typed as one word or as several parses
    // the same way.
    for (std::size_t i = 0; i < arguments.Count(); ++i) {
        cdbText += (i == 0 ? "" : " ") + arguments.At(i);
    }
    const std::vector<Byte> cdbBytes = ParseHexBytes(cdbText, "CDB-HEX");
    if (cdbBytes.size() != 6 && cdbBytes.size() != 10 && cdbBytes.size() != 12) {
        throw CCtlUsageError("a command block has 6, 10 or 12 bytes, not " +
                             std::to_string(cdbBytes.size()));
    }
    const auto inLength = arguments.Value("--in");
    const auto outData = arguments.Value("--out");
    // Both options are checked before any data is parsed or any file is read.
    if (inLength && outData) {
        throw CCtlUsageError("raw takes --in or --out, not both");
    }
    const CCDB cdb{std::span<const Byte>(cdbBytes)};
    const std::string shown = HexBytes(cdbBytes);

    CMsgBuffer data;
    std::string direction = "none";
    if (inLength) {
        // For --in, the buffer is sized to the requested count and filled by the scanner; the
        // count is decimal or 0x hex, from 1 up to kMaxRawData.
        data.SetSize(static_cast<std::size_t>(ParseLength(*inLength, "--in N", 1, kMaxRawData)));
        direction = "in";
    } else if (outData) {
        data.Assign(DataToSend(*outData));
        direction = "out";
    }

    CScannerCorvid& scanner = context.Scanner();
    // requested is the size before the transfer: the --in count, the number of bytes to send, or 0
    // with no data phase.
    const std::size_t requested = data.Size();
    std::size_t residue = 0;
    try {
        if (direction == "in") {
            scanner.DataIn(cdb, data);
        } else if (direction == "out") {
            scanner.DataOut(cdb, data);
        } else {
            scanner.NoData(cdb);
        }
    } catch (const CCmdError& error) {
        // NO SENSE with the incorrect-length indicator is a short transfer, not a failure:
        // the information field says how many of the requested bytes did not come. Only
        // what arrived is shown; the rest of the buffer is not the scanner's.
        if (direction != "in" || !error.IsScsiError() || error.SenseKey() != 0 ||
            !error.HasIncorrectLength() || error.Information() > requested) {
            PrintFailure(context, shown, error);
            // Any other error is printed first and then rethrown unchanged, leaving the exit
            // status to the caller.
            throw;
        }
        residue = error.Information();
        data.SetSize(requested - residue);
    }

    // length is the count of bytes actually moved, which is the trimmed size after a short
    // transfer.
    nlohmann::json result = {{"cdb", shown}, {"direction", direction}, {"length", data.Size()}};
    std::string text = "Command " + shown + " succeeded";
    if (direction == "in") {
        result["data"] = HexBytes(data.Bytes());
        result["requested"] = requested;
        result["residue"] = residue;
        text += ", " + std::to_string(data.Size()) + " bytes in";
        if (residue != 0) {
            text += " of " + std::to_string(requested) + " requested (residue " +
                    std::to_string(residue) + ")";
        }
        // The hex dump follows on its own lines; an empty transfer adds nothing after the colon.
        text += ":\n" + HexDump(data.Bytes());
    } else if (direction == "out") {
        text += ", " + std::to_string(data.Size()) + " bytes out\n";
    } else {
        text += "\n";
    }
    context.Print(result, text);
}

}  // namespace

std::vector<CCtlCommand> RawCommands() {
    std::vector<CCtlCommand> commands;
    commands.push_back(
        {{"raw"},
         "CDB-HEX",
         "send any command block (pass-through)",
         "CDB-HEX: the 6, 10 or 12 command bytes as hex pairs, in one word or several\n"
         "('12 00 00 00 24 00', 120000002400 or 12 00 00 00 24 00).\n"
         "Without --in or --out the command has no data phase. The data received is shown\n"
         "as a hex dump. On failure the sense key, ASC, ASCQ, information field and sense\n"
         "bytes are printed, the message text goes to standard error, and the exit status\n"
         "is 1. A hardware error names the failing unit, as in the desktop tool.\n"
         "A transfer the scanner ends short (NO SENSE with the incorrect-length\n"
         "indicator) shows only the bytes that arrived and the residue.\n"
         "JSON: cdb, direction, length (bytes moved), data, requested and residue (for\n"
         "--in); on failure an error object\n"
         "with message, sense_key, asc, ascq, information and sense.",
         {{"--in", "N", "receive N bytes (decimal, or hex with 0x)"},
          {"--out", "FILE-or-HEX",
           "send these hex bytes, or the bytes of this file\n"
           "                          (./NAME for a file whose name looks like hex)"}},
         1,
         12,
         Raw});
    // Any command block can write memory or erase flash, so the pass-through needs the level
    // that memory access needs; the check comes before the scanner is opened.
    commands.back().level = CCtlLevelRequirement::Offering(LevelAction::Hardware);
    // The list holds the single raw command.
    return commands;
}

}  // namespace ctl
