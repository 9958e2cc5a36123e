#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/IWaitClock.h"
#include "firmware/CFirmwareImageBuilder.h"
#include "scan/CMessageQueue.h"

class CScanner;

// Writes a firmware file into the scanner's flash and verifies it, without any window: the
// firmware window and hxd118ctl drive it the same way.
//
// Three threads do the work. The build thread reads the file, cuts it into block images and
// queues them for the writer; meanwhile the ready timer gives the scanner 4 s to restart in its
// boot program before the build thread reconnects to it. The writer thread erases and writes
// each block in 1024-byte pieces, then reads every block back and compares it. Progress goes
// to the display queue as long messages (bytes written, bytes compared, the total) and string
// messages (the two status texts), ending with an end message.
//
// The whole file is read and checked by ReadFile before the scanner is touched, so a bad file
// (or one that is no file, or holds nothing for the flash) never switches the scanner to its
// boot program. After any failure once the load started the scanner is left in its boot
// program, where a new load can start at once.
class CFirmLoadProcedure {
public:
    // Items of the display queue's messages.
    static constexpr int kItemWritten = 49;      // long: n more bytes written
    static constexpr int kItemCompared = 51;     // long: n more bytes compared
    static constexpr int kItemTotal = 52;        // long: total for both counts
    static constexpr int kItemLoadingText = 56;  // string: the loading status text
    static constexpr int kItemCompareText = 57;  // string: the compare status text
    static constexpr int kItemErasing = 58;      // long: the block at this address is erased
    static constexpr int kItemSettling = 59;     // long: the flash settles this many ms

    static constexpr std::chrono::milliseconds kReadyDelay{4000};
    static constexpr std::chrono::milliseconds kSettleDelay{2000};
    static constexpr std::size_t kPieceSize = 1024;
    // Progress before the block images exist counts the file's data in steps of this size.
    static constexpr std::uint64_t kReadRounding = 8192;

    enum class Outcome {
        Running,
        Succeeded,       // every block written and read back equal
        FileOpenFailed,  // the file could not be opened; nothing was written
        BadFile,         // the file is not wholly valid; nothing was written
        CommandFailed,   // a flash command failed or a block read back differently
    };

    struct Block {
        std::uint32_t address = 0;
        std::uint32_t size = 0;
    };

    // Diagnostic log lines; each carries its own line end.
    using LogWriter = std::function<void(const std::string& line)>;

    // The scanner must outlive the procedure. The clock times the ready wait and the settle
    // time after the last comparison.
    CFirmLoadProcedure(CScanner& scanner, std::filesystem::path file,
                       IWaitClock& clock = IWaitClock::Steady());
    // Waits for the threads to end.
    ~CFirmLoadProcedure();
    CFirmLoadProcedure(const CFirmLoadProcedure&) = delete;
    CFirmLoadProcedure& operator=(const CFirmLoadProcedure&) = delete;

    // Switches a scanner that runs its normal firmware to its boot program (Boot) and marks it
    // as in boot mode without reconnecting; the load reconnects once the scanner is back.
    // Does nothing in the boot program. Throws CCmdError when Boot fails.
    static void EnterBootProgram(CScanner& scanner);

    void SetLogWriter(LogWriter writer) { logWriter_ = std::move(writer); }

    // Reads and checks the whole file and cuts it into block images. Call it before
    // EnterBootProgram: answers false when the file cannot be loaded (Result() and
    // ErrorText() say why), and the scanner must then not be touched. Later calls answer the
    // same without reading again.
    bool ReadFile();
    // Starts the build thread; call once. Reads the file first when ReadFile was not called;
    // a file that cannot be loaded ends the load at once.
    void Start();
    CMessageQueue& DisplayQueue() { return display_; }
    // True once the build thread has ended (the load is over, one way or the other).
    bool Finished() const { return finished_.load(); }
    // Waits until the load is over.
    void Wait();

    // After Finished():
    Outcome Result() const;
    bool Succeeded() const { return Result() == Outcome::Succeeded; }
    // The saved error's text: the command error, "Data Compare Error", or what is wrong with
    // the file naming its line; empty after success and after a file that could not be opened.
    std::string ErrorText() const;
    // The block images the file gave (empty when it could not be built).
    std::vector<Block> Blocks() const;
    // After ReadFile answered true and before Start: the blocks the load will erase and
    // write, for a question before the scanner is touched.
    std::vector<Block> PlannedBlocks() const;

    // Texts the user should see as they happen (a failed reconnect); each is taken once.
    std::vector<std::string> TakeNotices();

private:
    void BuildThread();
    void ReadyTimerThread(std::stop_token stop);
    void WriterThread();
    void WriterLoop();
    void EraseProtectedRegionFirst();
    void WriteBlock(const class CAddressData& image);
    void CompareBlock(const class CAddressData& image);
    void Reconnect();
    void WaitUntilReady();
    void Fail(Outcome outcome, std::string text);
    void Notice(std::string text);
    void Log(const std::string& line) const;

    CScanner& scanner_;
    const std::filesystem::path file_;
    IWaitClock& clock_;
    LogWriter logWriter_;

    CMessageQueue work_;
    CMessageQueue display_;

    mutable std::mutex mutex_;  // guards the fields below up to the threads
    std::condition_variable readyChanged_;
    bool ready_ = false;
    Outcome outcome_ = Outcome::Running;
    std::string errorText_;
    std::vector<Block> blocks_;
    std::vector<std::string> notices_;

    bool read_ = false;  // ReadFile ran (on the caller's thread, before the build thread)
    CFirmwareImageBuilder::Result images_;

    std::atomic<bool> finished_{false};
    std::jthread readyTimer_;
    std::jthread writer_;
    std::jthread builder_;  // last: joined first, it joins the others
};
