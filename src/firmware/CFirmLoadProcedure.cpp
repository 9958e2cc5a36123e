/*
 * Runs a firmware load as a pipeline of message queues. ReadFile parses the file into block images
 * on the caller's thread and posts a rounded total. Start launches the build thread, which starts
 * the ready timer and queues a status text and the image for each block on work_. It waits for the
 * timer, reconnects, starts the writer and then queues copies of the images for comparison. The
 * writer takes work_ in order: images before the first page end are erased and written, those
 * after it are read back and compared. Outcome, error text, blocks and notices are shared under
 * mutex_, and only the first failure is kept.
 */
#include "firmware/CFirmLoadProcedure.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Scanner/CCorvidFlash.h"
#include "Scanner/CScanner.h"
#include "base/CInterruptFlag.h"
#include "base/Translate.h"
#include "commands/FlashCommands.h"
#include "device/CCmdError.h"
#include "firmware/CFirmwareFileError.h"
#include "firmware/CFirmwareImageBuilder.h"
#include "firmware/CFirmwareOpenError.h"
#include "firmware/CSRecordReader.h"
#include "scan/CMessageEnd.h"
#include "scan/CMessageLong.h"
#include "scan/CMessagePageEnd.h"
#include "scan/CMessagePageStart.h"
#include "scan/CMessageStart.h"
#include "scan/CMessageString.h"

namespace {

std::unique_ptr<CMessage> Text(int item, std::string_view english) {
    return std::make_unique<CMessageString>(item, TranslateText(english));
}

std::unique_ptr<CMessage> Count(int item, std::uint64_t value) {
    // The long message holds 32 bits, so the value is cast down to int32_t.
    return std::make_unique<CMessageLong>(item, static_cast<std::int32_t>(value));
}

// The block's start is shown as eight hex digits: 0x8000 gives "... at 00008000".
std::string BlockText(std::uint32_t start) {
    char text[128];
    std::snprintf(text, sizeof text, "%s at %08x", TranslateText("Creating data...").c_str(),
                  static_cast<unsigned>(start));
    return text;
}

}  // namespace

CFirmLoadProcedure::CFirmLoadProcedure(CScanner& scanner, std::filesystem::path file,
                                       IWaitClock& clock)
    : scanner_(scanner), file_(std::move(file)), clock_(clock) {}

CFirmLoadProcedure::~CFirmLoadProcedure() {
    // The builder joins the writer itself; the other jthread members join when they are destroyed.
    if (builder_.joinable()) {
        builder_.join();
    }
}

void CFirmLoadProcedure::EnterBootProgram(CScanner& scanner) {
    // Only a scanner in its normal firmware is booted, and it is marked as in boot mode only after
    // Boot returned.
    if (scanner.IsBootMode()) {
        return;
    }
    scanner.Boot();
    scanner.SetBootMode(true);
}

bool CFirmLoadProcedure::ReadFile() {
    if (read_) {
        return Result() == Outcome::Running;
    }
    // Set before the attempt, so a later call returns without reading again and answers true only
    // while no failure is recorded.
    read_ = true;
    display_.Put(Text(kItemLoadingText, Translatable("Reading file...")));
    try {
        CSRecordFile records;
        CSRecordReader::ReadFile(file_, records);
        // The built-in flash map is used when the scanner supplies none.
        const CCorvidFlash ownMap;
        const CFlashMap* map = scanner_.GetFlashMap();
        images_ =
            CFirmwareImageBuilder::Build(records, map != nullptr ? *map : ownMap,
                                         file_.filename().string(), [this](std::uint32_t start) {
                                             display_.Put(Text(kItemLoadingText, BlockText(start)));
                                         });
        // A file with nothing for the flash would leave the scanner in its boot program with
        // "0 bytes written" and call that a success.
        if (images_.images.Empty()) {
            throw CFirmwareFileError(file_.filename().string() +
                                     ": the file holds no data inside the scanner's flash");
        }
        // The data length is rounded up to kReadRounding: 20000 bytes give 24576.
        display_.Put(Count(
            kItemTotal, (images_.dataLength + kReadRounding - 1) / kReadRounding * kReadRounding));
        return true;
    } catch (const CFirmwareOpenError&) {
        // A file that cannot be opened keeps an empty error text.
        Fail(Outcome::FileOpenFailed, {});
    } catch (const CFirmwareFileError& error) {
        Fail(Outcome::BadFile, error.what());
    } catch (const std::exception& error) {
        // Whatever else stops the read (a folder, a read error, no memory) is a file that
        // cannot be loaded, said with its name.
        Fail(Outcome::BadFile, file_.string() + ": " + error.what());
    }
    return false;
}

void CFirmLoadProcedure::Start() {
    if (!ReadFile()) {
        // No thread runs after a failed read, so the end message and finished_ are set here,
        // letting a display reader and Finished() see the load end.
        display_.Put(std::make_unique<CMessageEnd>());
        finished_ = true;
        return;
    }
    builder_ = std::jthread([this] { BuildThread(); });
}

void CFirmLoadProcedure::Wait() {
    if (builder_.joinable()) {
        builder_.join();
    }
}

CFirmLoadProcedure::Outcome CFirmLoadProcedure::Result() const {
    std::lock_guard lock(mutex_);
    return outcome_;
}

std::string CFirmLoadProcedure::ErrorText() const {
    std::lock_guard lock(mutex_);
    return errorText_;
}

std::vector<CFirmLoadProcedure::Block> CFirmLoadProcedure::Blocks() const {
    std::lock_guard lock(mutex_);
    return blocks_;
}

// Reads images_ without the lock; BuildThread moves images_ away, so this is meaningful only
// before Start.
std::vector<CFirmLoadProcedure::Block> CFirmLoadProcedure::PlannedBlocks() const {
    std::vector<Block> planned;
    for (std::size_t i = 0; i < images_.images.Size(); ++i) {
        planned.push_back(
            {images_.images[i].Address(), static_cast<std::uint32_t>(images_.images[i].Length())});
    }
    return planned;
}

std::vector<std::string> CFirmLoadProcedure::TakeNotices() {
    std::lock_guard lock(mutex_);
    // Each notice is handed out once: the list is swapped for an empty one.
    return std::exchange(notices_, {});
}

void CFirmLoadProcedure::Fail(Outcome outcome, std::string text) {
    std::lock_guard lock(mutex_);
    // Only the first failure is kept; later calls leave the outcome and text as they are.
    if (outcome_ == Outcome::Running) {
        outcome_ = outcome;
        errorText_ = std::move(text);
    }
}

void CFirmLoadProcedure::Notice(std::string text) {
    std::lock_guard lock(mutex_);
    notices_.push_back(std::move(text));
}

void CFirmLoadProcedure::Log(const std::string& line) const {
    if (logWriter_) {
        logWriter_(line);
    }
}

// ---- Build thread ------------------------------------------------------------------------

void CFirmLoadProcedure::BuildThread() {
    // The file was read and checked before the scanner was switched to its boot program.
    readyTimer_ = std::jthread([this](std::stop_token stop) { ReadyTimerThread(stop); });
    work_.Put(std::make_unique<CMessageStart>());
    work_.Put(std::make_unique<CMessagePageStart>());
    // The build thread takes the images over, and each one then moves on into work_.
    CFirmwareImageBuilder::Result images = std::move(images_);

    std::vector<std::unique_ptr<CAddressData>> copies;
    {
        // blocks_ is filled under the lock before any image is queued, so Blocks() never sees a
        // partial list once writing can begin.
        std::lock_guard lock(mutex_);
        for (const auto& image : images.images) {
            blocks_.push_back({image->Address(), static_cast<std::uint32_t>(image->Length())});
        }
    }
    while (auto image = images.images.TakeFirst()) {
        // The writer consumes the original image, so a copy is kept for the compare pass.
        copies.push_back(std::make_unique<CAddressData>(*image));
        work_.Put(Text(kItemLoadingText, Translatable("Writing data...")));
        work_.Put(std::move(image));
    }

    // The writer starts only after the restart delay and the reconnect, so no command reaches the
    // scanner while it restarts.
    WaitUntilReady();
    Reconnect();
    writer_ = std::jthread([this] { WriterThread(); });
    // The exact total from the images replaces the rounded estimate posted by ReadFile.
    display_.Put(Count(kItemTotal, images.totalSize));

    work_.Put(Text(kItemLoadingText, Translatable("Write data completed.")));
    // This first page end switches the writer to comparing, so every copy must come after it.
    work_.Put(std::make_unique<CMessagePageEnd>());
    work_.Put(Text(kItemCompareText, Translatable("Compare data...")));
    work_.Put(std::make_unique<CMessagePageStart>());
    for (auto& copy : copies) {
        work_.Put(std::move(copy));
    }
    work_.Put(Text(kItemCompareText, Translatable("Compare data completed.")));
    work_.Put(std::make_unique<CMessagePageEnd>());
    work_.Put(std::make_unique<CMessageEnd>());

    // The outcome becomes Succeeded only if no failure was recorded, and finished_ is set last so
    // that Result() is final once Finished() is true.
    writer_.join();
    {
        std::lock_guard lock(mutex_);
        if (outcome_ == Outcome::Running) {
            outcome_ = Outcome::Succeeded;
        }
    }
    finished_ = true;
}

void CFirmLoadProcedure::ReadyTimerThread(std::stop_token stop) {
    // ready_ is always set on leaving the loop, whether the delay elapsed, a stop was requested or
    // the interrupt flag was raised. A 4000 ms delay takes about 80 steps of 50 ms.
    const auto due = clock_.Now() + kReadyDelay;
    // A process asked to stop does not wait either: the writer's next command is refused.
    while (!stop.stop_requested() && !CInterruptFlag::Raised()) {
        const auto now = clock_.Now();
        if (now >= due) {
            break;
        }
        // Short steps, so that a procedure given up early does not keep its owner waiting.
        clock_.SleepFor(std::min<std::chrono::milliseconds>(
            std::chrono::milliseconds(50),
            std::chrono::ceil<std::chrono::milliseconds>(due - now)));
    }
    std::lock_guard lock(mutex_);
    // Setting ready_ under the lock before notifying means WaitUntilReady cannot miss the change.
    ready_ = true;
    readyChanged_.notify_all();
}

void CFirmLoadProcedure::WaitUntilReady() {
    std::unique_lock lock(mutex_);
    readyChanged_.wait(lock, [this] { return ready_; });
}

void CFirmLoadProcedure::Reconnect() {
    // The scanner restarted in its boot program: connect again without asking who it is.
    // Failing here is shown and the load goes on; the writer's first command then fails and
    // ends the load with its error.
    try {
        scanner_.Close();
        // Closing first makes the open start a new connection to the restarted scanner.
        if (!scanner_.Open(CScanner::kSkipInquiry | CScanner::kAssumeBootMode)) {
            Notice(TranslateText("No Devices Found."));
        }
    } catch (const CCmdError& error) {
        Notice(error.Text());
    }
}

// ---- Writer thread -----------------------------------------------------------------------

void CFirmLoadProcedure::WriterThread() {
    try {
        // On success WriterLoop has already posted the end message. A failure records
        // CommandFailed, discards the remaining work and posts its own end, so the display always
        // ends with one.
        if (scanner_.IsNormalFirmware()) {
            EraseProtectedRegionFirst();
        }
        WriterLoop();
        return;
    } catch (const CCmdError& error) {
        Fail(Outcome::CommandFailed, error.Text());
    } catch (const std::exception& error) {
        Fail(Outcome::CommandFailed, error.what());
    }
    work_.Empty();
    display_.Put(std::make_unique<CMessageEnd>());
}

void CFirmLoadProcedure::EraseProtectedRegionFirst() {
    // Coming from the normal firmware the protected block is erased before anything else, so
    // that a scanner interrupted from here on no longer starts a half-written firmware.
    const CFlashMap* map = scanner_.GetFlashMap();
    const CCorvidFlash ownMap;
    const CFlashMap& flash = map != nullptr ? *map : ownMap;
    // Every write image is already queued when the writer starts, so scanning the entries by index
    // without taking them sees all of them. Only the first block in the protected region is erased
    // here, and WriteBlock later erases it again before writing.
    for (std::size_t i = 0;; ++i) {
        const CMessage* message = work_.Entry(i);
        if (message == nullptr) {
            return;
        }
        if (message->Type() != CMessage::kAddressData) {
            continue;
        }
        const auto& image = static_cast<const CAddressData&>(*message);
        if (flash.InProtectedRegion(image.Address())) {
            display_.Put(Count(kItemErasing, image.Address()));
            scanner_.EraseBlock(image);
            return;
        }
    }
}

void CFirmLoadProcedure::WriterLoop() {
    bool comparing = false;
    for (;;) {
        std::unique_ptr<CMessage> message = work_.Get(true);
        // Start and page-start messages are dropped; other non-image messages, such as the status
        // texts, go on to the display.
        switch (message->Type()) {
            case CMessage::kAddressData: {
                const auto& image = static_cast<const CAddressData&>(*message);
                if (comparing) {
                    CompareBlock(image);
                } else {
                    WriteBlock(image);
                }
                break;
            }
            case CMessage::kPageEnd:
                comparing = true;
                break;
            case CMessage::kStart:
            case CMessage::kPageStart:
                break;
            case CMessage::kEnd:
                // Said before the end, so that whoever follows the load can show the wait
                // that comes after it.
                display_.Put(
                    Count(kItemSettling, static_cast<std::uint64_t>(kSettleDelay.count())));
                display_.Put(std::move(message));
                // Give the flash time to settle before anyone resets the scanner.
                clock_.SleepFor(kSettleDelay);
                return;
            default:
                display_.Put(std::move(message));
                break;
        }
    }
}

void CFirmLoadProcedure::WriteBlock(const CAddressData& image) {
    display_.Put(Count(kItemErasing, image.Address()));
    scanner_.EraseBlock(image);
    // The whole block is erased first, then written in 1024-byte pieces: a 2500-byte block at A
    // writes 1024 at A, 1024 at A+0x400 and 452 at A+0x800. Each piece is logged and counted.
    for (std::size_t done = 0; done < image.Length(); done += kPieceSize) {
        const std::size_t n = std::min(kPieceSize, image.Length() - done);
        const auto address = static_cast<std::uint32_t>(image.Address() + done);
        scanner_.WriteChunks(address, CMsgBuffer(std::span<const Byte>(image.Data() + done, n)));
        char line[40];
        std::snprintf(line, sizeof line, "Address : %Xh\n", static_cast<unsigned>(address));
        Log(line);
        display_.Put(Count(kItemWritten, n));
    }
}

void CFirmLoadProcedure::CompareBlock(const CAddressData& image) {
    std::vector<Byte> back(kPieceSize);
    for (std::size_t done = 0; done < image.Length(); done += kPieceSize) {
        const std::size_t n = std::min(kPieceSize, image.Length() - done);
        const auto address = static_cast<std::uint32_t>(image.Address() + done);
        // Bytes a short read leaves untouched must not pass for equal.
        std::transform(image.Data() + done, image.Data() + done + n, back.begin(),
                       [](Byte b) { return static_cast<Byte>(~b); });
        scanner_.DataIn(commands::ReadFlash(address, static_cast<std::uint32_t>(n)), back.data(),
                        n);
        if (!std::equal(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(n),
                        image.Data() + done)) {
            // WriterThread catches this and records CommandFailed with this text.
            throw CCmdError(TranslateText("Data Compare Error"));
        }
        display_.Put(Count(kItemCompared, n));
    }
}
