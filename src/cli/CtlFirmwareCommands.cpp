/*
 * Implements the firmware check and firmware load commands. Check reads an S-record file into
 * flash-block images and prints, per block, its index in the flash map, its address, size, the
 * bytes the file sets and a byte sum, without touching the scanner. Load runs in a fixed order:
 * consent must be possible, a level check for --reset is installed, the file must exist, the
 * scanner is opened and the whole file is read, the user consents, the scanner enters its boot
 * program, and the procedure runs while Follow drains its display queue into FirmLoadPhases, which
 * keeps one progress line per phase. An optional reset then decides whether the new image starts.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Scanner/CCorvidFlash.h"
#include "Scanner/CScannerCorvid.h"
#include "base/CInterruptFlag.h"
#include "base/Translate.h"
#include "cli/CCtlArguments.h"
#include "cli/CCtlContext.h"
#include "cli/CCtlLevelRequirement.h"
#include "cli/CCtlUsageError.h"
#include "cli/CtlCommands.h"
#include "cli/CtlText.h"
#include "cli/CtlUserLevel.h"
#include "device/CCmdError.h"
#include "device/IWaitClock.h"
#include "firmware/CFirmLoadProcedure.h"
#include "firmware/CFirmLoadProgress.h"
#include "firmware/CFirmwareFileError.h"
#include "firmware/CFirmwareImageBuilder.h"
#include "firmware/CFirmwareOpenError.h"
#include "firmware/CSRecordReader.h"
#include "scan/CMessageLong.h"
#include "service/HexText.h"

namespace ctl {

namespace {

// Adds every byte of the block into a 32-bit sum that wraps modulo 2^32; each 64-byte chunk sums
// to at most 64 × 255 = 16320, so a chunk total cannot overflow. A 130-byte block is added as two
// chunks (128 bytes) followed by 2 single bytes.
std::uint32_t ByteSum(const CAddressData& image) {
    const Byte* bytes = image.Data();
    const std::size_t length = image.Length();
    std::uint32_t sum = 0;
    std::size_t i = 0;
    // Chunks of a fixed size let the compiler add many bytes at once.
    constexpr std::size_t kChunk = 64;
    for (; i + kChunk <= length; i += kChunk) {
        std::uint32_t chunk = 0;
        for (std::size_t k = 0; k < kChunk; ++k) {
            chunk += bytes[i + k];
        }
        sum += chunk;
    }
    for (; i < length; ++i) {
        sum += bytes[i];
    }
    return sum;
}

// Walks the flash map until a block of size zero marks its end, answering the index of the block
// that starts exactly at the address, or -1 when none does; the table prints -1 as is.
int BlockIndex(const CFlashMap& map, std::uint32_t address) {
    for (int i = 0; map.BlockSize(i) != 0; ++i) {
        if (map.BlockStart(i) == address) {
            return i;
        }
    }
    return -1;
}

// The desktop window's "garbled full path" text fits a path typed into its box; on the
// command line the plain fact helps more. A link to nothing is left to the reader, which
// says what it is.
void RequireExisting(const std::filesystem::path& file) {
    // symlink_status does not follow links, so a dangling link passes here; other failures give a
    // type other than not_found and are also left to the reader to report.
    std::error_code ignored;
    if (std::filesystem::symlink_status(file, ignored).type() ==
        std::filesystem::file_type::not_found) {
        throw CCmdError(file.string() + ": the file does not exist");
    }
}

void CheckFirmware(CCtlContext& context, const CCtlArguments& arguments) {
    const std::filesystem::path file = arguments.At(0);
    RequireExisting(file);
    CSRecordFile records;
    CFirmwareImageBuilder::Result images;
    std::uint64_t dataLength = 0;
    const CCorvidFlash map;
    // Only the open and file-format errors are turned into command errors here; any other
    // exception passes through unchanged.
    try {
        CSRecordReader::ReadFile(file, records);
        images = CFirmwareImageBuilder::Build(records, map, file.filename().string());
        // Overlapping records set their common addresses once.
        dataLength = images.dataLength;
    } catch (const CFirmwareOpenError& error) {
        throw CCmdError(TranslateText("Failure Loading") + ": " + error.what());
    } catch (const CFirmwareFileError& error) {
        throw CCmdError(error.what());
    }

    // Each block goes out twice, as a JSON object and as a fixed-width table row; the 96-char
    // buffer holds the row, whose two hex fields are 8 digits each.
    nlohmann::json blocks = nlohmann::json::array();
    std::ostringstream text;
    text << "Block  Address    Size    Data    Sum\n";
    for (std::size_t i = 0; i < images.images.Size(); ++i) {
        const CAddressData& image = images.images[i];
        const int index = BlockIndex(map, image.Address());
        const std::uint32_t sum = ByteSum(image);
        blocks.push_back({{"index", index},
                          {"address", image.Address()},
                          {"address_hex", HexText::Format(image.Address(), 8)},
                          {"size", image.Length()},
                          {"data_bytes", images.dataBytes[i]},
                          {"sum", sum},
                          {"sum_hex", HexText::Format(sum, 8)}});
        char line[96];
        std::snprintf(line, sizeof line, "%5d  %sh  %6zu  %6zu  %sh\n", index,
                      HexText::Format(image.Address(), 8).c_str(), image.Length(),
                      images.dataBytes[i], HexText::Format(sum, 8).c_str());
        text << line;
    }
    // total_size counts the whole blocks that would be written, while dataLength counts only the
    // bytes the file sets, so the first is at least as large whenever blocks are padded.
    text << images.images.Size() << " block(s), " << images.totalSize << " bytes to write, "
         << dataLength << " bytes of data in the file.\n";
    if (images.images.Empty()) {
        text << "The file holds no data inside the scanner's flash.\n";
    }
    context.Print({{"file", file.string()},
                   {"data_length", dataLength},
                   {"total_size", images.totalSize},
                   {"blocks", blocks}},
                  text.str());
}

// The phase a running load is in, as the command line shows it.
class FirmLoadPhases {
public:
    // line_ stays empty until BootSwitch, so notices said before it go straight to standard error.
    explicit FirmLoadPhases(CCtlContext& context) : context_(context) {}

    // The scanner restarts in its boot program; the load waits a fixed time for it.
    void BootSwitch() {
        // Begin also sets the phase to kBoot, so the Tick call below draws the boot wait from
        // bootStart_ onwards.
        Begin("Switching to the boot program", "");
        line_->SetDetail("waiting for the restart");
        bootStart_ = std::chrono::steady_clock::now();
        Tick();
    }

    // Only long-valued messages move the phases; each item kind either opens a new phase line or
    // updates the current one, and the write and verify lines are then redrawn from the shared
    // progress counts.
    void Apply(const CMessage& message, const CFirmLoadProgress& progress) {
        if (message.Type() != CMessage::kLong) {
            return;
        }
        const auto& count = static_cast<const CMessageLong&>(message);
        if (count.Item() == CFirmLoadProcedure::kItemErasing) {
            // An erase message opens the write line only once; later erases keep the same line and
            // only change its detail to the block being erased.
            if (phase_ != Phase::kWrite) {
                Begin("Writing the flash", "bytes");
                phase_ = Phase::kWrite;
            }
            // The erase message's value is the block's address, kept so the following write
            // messages can name the same block.
            block_ = HexText::Format(static_cast<std::uint32_t>(count.Value()), 8) + "h";
            line_->SetDetail("erasing block " + block_);
        } else if (count.Item() == CFirmLoadProcedure::kItemWritten && phase_ == Phase::kWrite) {
            line_->SetDetail("writing block " + block_);
        } else if (count.Item() == CFirmLoadProcedure::kItemCompared && phase_ != Phase::kVerify) {
            Begin("Verifying the flash", "bytes");
            phase_ = Phase::kVerify;
        } else if (count.Item() == CFirmLoadProcedure::kItemSettling) {
            Begin("Letting the flash settle", "");
            phase_ = Phase::kSettle;
            settleStart_ = std::chrono::steady_clock::now();
            settleLength_ = std::chrono::milliseconds(count.Value());
            Tick();
        }
        if (phase_ == Phase::kWrite) {
            line_->Update(static_cast<std::uint64_t>(progress.Written()),
                          static_cast<std::uint64_t>(progress.Total()));
        } else if (phase_ == Phase::kVerify) {
            line_->Update(static_cast<std::uint64_t>(progress.Compared()),
                          static_cast<std::uint64_t>(progress.Total()));
        }
    }

    // Keeps the line moving while the load waits without news.
    void Tick() {
        const auto now = std::chrono::steady_clock::now();
        if (phase_ == Phase::kBoot) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - bootStart_);
            if (elapsed >= CFirmLoadProcedure::kReadyDelay) {
                line_->SetDetail("connecting");
            }
            line_->Update(static_cast<std::uint64_t>(
                              std::min(elapsed, CFirmLoadProcedure::kReadyDelay).count()),
                          static_cast<std::uint64_t>(CFirmLoadProcedure::kReadyDelay.count()));
        } else if (phase_ == Phase::kSettle) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - settleStart_);
            line_->Update(static_cast<std::uint64_t>(std::min(elapsed, settleLength_).count()),
                          static_cast<std::uint64_t>(settleLength_.count()));
        } else if (line_) {
            line_->Tick();
        }
    }

    // Notices go through the progress line while one exists, otherwise straight to the error
    // stream, flushed so they appear at once.
    void Say(const std::string& text) {
        if (line_) {
            line_->Say(text);
        } else {
            context_.Err() << text << '\n' << std::flush;
        }
    }

    // Dropping the line ends the last phase's display before the result is printed.
    void Finish() { line_.reset(); }

private:
    enum class Phase { kNone, kBoot, kWrite, kVerify, kSettle };

    // Resetting first ends the previous phase's line before the next one is drawn. Only the boot
    // label sets the phase here; every other caller sets phase_ itself right after.
    void Begin(const std::string& label, const std::string& unit) {
        line_.reset();  // ends the line of the phase before
        line_ = context_.Progress(label, unit);
        phase_ = unit.empty() && label.starts_with("Switching to the boot") ? Phase::kBoot : phase_;
    }

    CCtlContext& context_;
    std::unique_ptr<CCtlProgress> line_;
    Phase phase_ = Phase::kNone;
    std::string block_;
    std::chrono::steady_clock::time_point bootStart_;
    std::chrono::steady_clock::time_point settleStart_;
    std::chrono::milliseconds settleLength_{0};
};

// Runs the load and shows its phases until it is over; answers what it showed.
CFirmLoadProgress Follow(CFirmLoadProcedure& load, FirmLoadPhases& phases) {
    // The progress is rebuilt from the same messages the phases see, so the counts shown and the
    // counts returned agree.
    CFirmLoadProgress progress;
    // The messages of the file's reading came before the load started; they move nothing.
    while (auto message = load.DisplayQueue().Get(false)) {
        progress.Apply(*message);
    }
    phases.BootSwitch();
    // The loop goes on while the progress still reports running or the procedure is not finished,
    // so messages queued at the end are still drained.
    while (progress.Running() || !load.Finished()) {
        auto message = load.DisplayQueue().Get(false);
        if (!message) {
            // Often enough that the time shown moves each second and Ctrl+C is seen.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            phases.Tick();
            continue;
        }
        progress.Apply(*message);
        phases.Apply(*message, progress);
        // Notices are taken after each message so they appear between the phase lines in the order
        // they came.
        for (const std::string& notice : load.TakeNotices()) {
            phases.Say(notice);
        }
    }
    // After the loop the procedure is waited on, and notices raised at its very end are still said
    // before the line is closed.
    load.Wait();
    for (const std::string& notice : load.TakeNotices()) {
        phases.Say(notice);
    }
    phases.Finish();
    return progress;
}

// Who is asked before the flash is written: a person at a terminal; a script says --yes.
// Without either the load is refused before the scanner is opened.
void RequireConsentPossible(CCtlContext& context, const CCtlArguments& arguments) {
    // Either --yes or a terminal on standard input is enough; the usage error is raised before the
    // scanner is opened.
    if (arguments.Has("--yes") || context.Environment().stdinIsTerminal) {
        return;
    }
    throw CCtlUsageError(
        "firmware load writes the scanner's flash and asks first; without a terminal to ask, "
        "give --yes");
}

// Names the scanner, its serial number, the file and the blocks, and asks (y/N).
bool Consented(CCtlContext& context, const CCtlArguments& arguments, CScannerCorvid& scanner,
               const std::filesystem::path& file, const CFirmLoadProcedure& load) {
    // --yes consents without printing the summary or asking.
    if (arguments.Has("--yes")) {
        return true;
    }
    std::string serial = "(not read)";
    // The serial number is not asked for in the boot program; a failed read keeps "(not read)" and
    // the prompt still goes on.
    if (scanner.IsBootMode()) {
        serial = "(not readable in the boot program)";
    } else {
        try {
            serial = Printable(scanner.ReadSerialNumber());
        } catch (const CCmdError&) {
        }
    }
    std::ostream& err = context.Err();
    err << "Scanner:        " << Printable(scanner.IdentificationText()) << " on "
        << Printable(scanner.DeviceName()) << (scanner.IsBootMode() ? ", in its boot program" : "")
        << '\n'
        << "Serial number:  " << serial << '\n'
        << "Firmware file:  " << Printable(file.string()) << '\n'
        << "Flash blocks to erase and write:\n";
    // The byte total in the question is the sum of the planned block sizes listed above it.
    std::uint64_t bytes = 0;
    for (const auto& block : load.PlannedBlocks()) {
        err << "  " << HexText::Format(block.address, 8) << "h  " << block.size << " bytes\n";
        bytes += block.size;
    }
    err << "Write " << bytes << " bytes into this scanner's flash? [y/N] " << std::flush;
    const auto& ask = context.Environment().askLine;
    // With no line reader, or none read, the answer counts as no; a newline then ends the prompt
    // line. Only "y", "Y", "yes" and "Yes" are taken as yes.
    const std::optional<std::string> answer = ask ? ask() : std::nullopt;
    if (!answer) {
        err << '\n';
    }
    return answer && (*answer == "y" || *answer == "Y" || *answer == "yes" || *answer == "Yes");
}

void Load(CCtlContext& context, const CCtlArguments& arguments) {
    const std::filesystem::path file = arguments.At(0);
    const bool reset = arguments.Has("--reset");
    // Checked before anything else, so a refused load opens neither the scanner nor the file.
    RequireConsentPossible(context, arguments);
    // The window offers its auto reset only at some levels; so does this. The key is asked
    // for once, in place of the load's own level check, before the scanner is opened.
    if (reset) {
        // The check captures the context by reference; it is installed only with --reset, so a
        // plain load keeps the command's own level requirement.
        context.SetAccessCheck([&context] {
            ctl::RequireUserLevel(context.Environment(),
                                  CCtlLevelRequirement::Offering(LevelAction::FirmLoadAutoReset),
                                  "firmware load --reset", ctl::KeyFeedbackFor(context));
        });
    }
    RequireExisting(file);
    CScannerCorvid& scanner = context.Scanner();
    IWaitClock* clock = context.Environment().waitClock;
    // A wait clock set in the environment replaces the steady clock for the procedure's waits.
    CFirmLoadProcedure load(scanner, file, clock != nullptr ? *clock : IWaitClock::Steady());
    // The whole file is read and checked while the scanner still runs what it ran: a file
    // that cannot be loaded must not leave it in its boot program.
    if (!load.ReadFile()) {
        context.Err() << "The scanner was not touched.\n";
        // A file that cannot be opened gets the translated generic message; any other read failure
        // reports the procedure's own error text.
        if (load.Result() == CFirmLoadProcedure::Outcome::FileOpenFailed) {
            throw CCmdError(TranslateText("Failure Loading"));
        }
        throw CCmdError(load.ErrorText());
    }
    if (!Consented(context, arguments, scanner, file, load)) {
        throw CCmdError("Not loaded: the scanner was not touched.");
    }
    // The scanner is switched only after the file has been read and the user has agreed; from here
    // on a failure leaves it in its boot program.
    CFirmLoadProcedure::EnterBootProgram(scanner);
    FirmLoadPhases phases(context);
    load.Start();
    const CFirmLoadProgress progress = Follow(load, phases);

    // Any outcome but success, an interrupt included, is reported with the procedure's error text
    // after saying where the scanner is left.
    if (load.Result() != CFirmLoadProcedure::Outcome::Succeeded) {
        context.Err() << "The scanner is left in its boot program; loading a good file "
                         "recovers it.\n";
        throw CCmdError(load.ErrorText());
    }

    nlohmann::json blocks = nlohmann::json::array();
    std::ostringstream text;
    const auto written = load.Blocks();
    text << "Wrote and verified " << written.size() << " block(s) from " << file.string() << ":\n";
    for (const auto& block : written) {
        blocks.push_back({{"address", block.address},
                          {"address_hex", HexText::Format(block.address, 8)},
                          {"size", block.size}});
        text << "  " << HexText::Format(block.address, 8) << "h  " << block.size << " bytes\n";
    }
    text << progress.Written() << " bytes written, " << progress.Compared() << " bytes compared.\n";
    nlohmann::json result = {{"file", file.string()},
                             {"blocks", blocks},
                             {"bytes_written", progress.Written()},
                             {"bytes_compared", progress.Compared()},
                             {"reset", reset}};
    // After a good load the success text and JSON are built first, so a failed or refused reset
    // still reports on standard error what was written.
    if (reset) {
        try {
            ResetAndWait(context);
        } catch (const CCmdError&) {
            // An interrupted reset has said already where it left the scanner.
            context.Err() << (CInterruptFlag::Raised()
                                  ? "The file was written and verified.\n"
                                  : "The file was written and verified; the scanner stays in "
                                    "its boot program until it is reset (hxd118ctl reset).\n");
            throw;
        }
        // The scanner is taken from the context again after the reset, and its boot mode decides
        // whether the load counts as a success.
        CScannerCorvid& back = context.Scanner();
        // The image was written but the scanner does not start it: the load leaves no
        // runnable firmware, which is no success.
        if (back.IsBootMode()) {
            context.Err() << text.str() << "After the reset the scanner is still in its boot "
                          << "program (revision " << Printable(back.FirmwareRevision())
                          << "): the image written does not start. Load a firmware file that "
                             "the boot program starts to recover it.\n";
            throw CCmdError(
                "The loaded firmware does not start; the scanner stays in its boot "
                "program.");
        }
        // Reached only when the check above found the boot mode off.
        result["revision"] = back.FirmwareRevision();
        result["boot_mode"] = back.IsBootMode();
        text << "Reset: the scanner is back with the new firmware, revision "
             << Printable(back.FirmwareRevision()) << ".\n";
    } else {
        text << "The scanner stays in its boot program until it is reset (hxd118ctl reset).\n";
    }
    context.Print(result, text.str());
}

}  // namespace

// Registers check and load, each taking FILE; only load gets a level requirement, and --reset adds
// the higher check installed in Load.
std::vector<CCtlCommand> FirmwareCommands() {
    std::vector<CCtlCommand> commands;
    commands.push_back(
        {{"firmware", "check"},
         "FILE",
         "check a firmware file and list the flash blocks it would write",
         "Reads the Motorola S-record FILE (S1, S2 and S3 data records), checks every\n"
         "record's checksum, that the file ends with an end record (S7, S8 or S9) and that\n"
         "an S5/S6 record count, when present, matches; then lists the whole flash blocks a\n"
         "load would write: index, address, size, the bytes the file sets in the block, and\n"
         "the sum of the block's bytes (FFh where the file sets nothing). The scanner is not\n"
         "touched.\n"
         "JSON: file, data_length, total_size, blocks (index, address, address_hex, size,\n"
         "data_bytes, sum, sum_hex).",
         {},
         1,
         1,
         CheckFirmware});
    commands.push_back(
        {{"firmware", "load"},
         "FILE",
         "write a firmware file into the scanner's flash and verify it",
         "Reads and checks FILE (as firmware check) while the scanner runs what it runs; a\n"
         "file that fails its checks or holds no data for the flash leaves the scanner\n"
         "untouched. Then switches the scanner to its boot program, reconnects, erases and\n"
         "writes every block in 1024-byte pieces, and reads every block back and compares\n"
         "it. After any failure from there on the scanner stays in its boot program; loading\n"
         "a good file recovers it. With --reset, a scanner that stays in its boot program\n"
         "after the reset (the image does not start) is a failure too. Without --reset the scanner "
         "also stays in its boot program after\n"
         "a good load until it is reset; --reset (administrator level) resets it.\n"
         "Before the scanner is switched, the command names the scanner, its serial number,\n"
         "the file and the blocks it will write, and asks (y/N) on the terminal; --yes\n"
         "answers for a script. Without a terminal and without --yes it refuses (exit 2).\n"
         "Progress on standard error, one line per phase (boot switch, erase and write,\n"
         "verify, settle, and with --reset the restart). Exit status 1 on any failure and\n"
         "when the answer is no; Ctrl+C\n"
         "(SIGINT) or SIGTERM stops the load between two flash pieces, says what it left and\n"
         "exits 130 or 143.\n"
         "JSON: file, blocks (address, address_hex, size), bytes_written, bytes_compared,\n"
         "reset, and with --reset revision and boot_mode.",
         {{"--reset", "", "reset the scanner after a good load and wait until it is back"},
          {"--yes", "", "write without asking (for scripts)"}},
         1,
         1,
         Load});
    commands.back().level = CCtlLevelRequirement::Offering(LevelAction::FirmLoad);
    return commands;
}

}  // namespace ctl
