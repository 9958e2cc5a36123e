#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/CCDB.h"
#include "device/CTraceRecord.h"

// A recorded trace played back as the scanner: the tool's calls on its transports are
// answered, in order, by the trace's records.
//
// Commands (open, close, and every command block with its data phase) must come exactly as
// recorded: the same transport and call, the same command block, the same length and, for
// data sent, the same bytes. The first one that differs is a mismatch: it fails with a
// CReplayMismatch naming the trace line and both command blocks, and so does every call
// after it, so the run cannot go on past the point where the tool and the trace parted.
//
// Questions that change nothing on the device (is it present, the status word, a rescan)
// are asked on timers as often as the time a run takes allows, so their count is not part
// of what is replayed: each is answered by its next record when that stands next in the
// trace, else with the answer recorded last (or next) for it, and a command skips the ones
// the tool did not ask this time.
//
// Time is not replayed: answers come at once. The tool's own waits still take their time.
//
// Thread-safe: transports of one trace may be used from several threads.
class CReplayTrace {
public:
    struct Entry {
        std::size_t line = 0;  // line number in the file, from 1
        CTraceRecord record;
    };

    // The trace is held in memory whole, its data unpacked, so that a mismatch is found
    // before anything is sent and every answer is at hand; these caps keep a file from
    // outside from taking more memory than a real trace needs. A 600 dpi duplex colour sheet
    // brings 285 MB of scanner data, a trace of about 75 MB.
    struct Limits {
        // The file: several such sheets, with room for the plain lines of a long session.
        std::size_t file = std::size_t{512} << 20;
        // One line: the largest data phase the tool makes is 16 MB (raw), which even as
        // data that does not compress stays below this in base64.
        std::size_t line = std::size_t{64} << 20;
        // What the calls hold once read: their data unpacked and a record's own size for
        // each call; the whole trace counts, not only each line.
        std::size_t memory = std::size_t{1} << 30;
    };

    // Reads the whole trace. Throws std::runtime_error with a readable message when the file
    // cannot be read (a folder, device or FIFO is refused at once, without waiting on it), is
    // not a trace, is larger than the limits allow or holds a line that is no call record.
    static std::shared_ptr<CReplayTrace> Load(const std::filesystem::path& file);
    static std::shared_ptr<CReplayTrace> Load(const std::filesystem::path& file,
                                              const Limits& limits);
    // The same for a trace's text already read; `file` names it in the messages.
    static std::shared_ptr<CReplayTrace> Parse(const std::filesystem::path& file,
                                               std::string_view text, const Limits& limits);

    CReplayTrace(std::filesystem::path file, std::vector<Entry> entries);

    const std::filesystem::path& File() const { return file_; }

    // The transports' calls. Each answers from the trace or throws (a recorded command error
    // as the same CCmdError, a mismatch as CReplayMismatch).
    bool Open(const std::string& transport, std::string& device);
    void Close(const std::string& transport);
    void Rescan(const std::string& transport);
    std::uint32_t StatusWord(const std::string& transport);
    bool Present(const std::string& transport);
    int DataIn(const std::string& transport, const CCDB& cdb, Byte* data, std::size_t length);
    int DataOut(const std::string& transport, const CCDB& cdb, const Byte* data,
                std::size_t length);
    int NoData(const std::string& transport, const CCDB& cdb);

    // Whether the trace's device would announce its arrival now: it went away (was closed or
    // failed to open) and the trace tries to open it next, which the recorded run did because
    // something arrived. Reported once for each such point.
    bool TakeArrival();

    // The first mismatch's message, once there was one.
    std::optional<std::string> Mismatch() const;
    // A message naming the first command the tool did not send when the run ended before the
    // trace did (closing the device and questions do not count); nullopt when it was played
    // to its end.
    std::optional<std::string> Unplayed() const;

    // Called once, with the message, at the first mismatch (before it is thrown); a front end
    // that cannot rely on the error reaching it uses it to end the run.
    void SetMismatchHandler(std::function<void(const std::string&)> handler);

    // "in 1200000024" and the like: a call as the messages name it.
    static std::string CallName(CTraceRecord::Call call);

private:
    struct Request {
        std::string transport;
        CTraceRecord::Call call = CTraceRecord::Call::None;
        std::span<const Byte> cdb;
        std::size_t length = 0;
        std::span<const Byte> sent;
    };

    const CTraceRecord& TakeCommand(const Request& request);
    const CTraceRecord& AnswerQuestion(const std::string& transport, CTraceRecord::Call call);
    std::optional<std::size_t> NextCommandIndex(std::size_t from) const;
    [[noreturn]] void Fail(std::string message);
    std::string Where(std::size_t index) const;
    static std::string Describe(const Request& request);
    static std::string Describe(const CTraceRecord& record);
    static bool IsQuestion(CTraceRecord::Call call);
    [[noreturn]] static void Rethrow(const CTraceRecord& record);

    const std::filesystem::path file_;
    const std::vector<Entry> entries_;
    mutable std::mutex mutex_;
    std::size_t next_ = 0;  // the first record not yet played
    std::optional<std::string> mismatch_;
    std::function<void(const std::string&)> mismatchHandler_;
    bool away_ = false;  // the last command closed the device or failed to open it
    std::optional<std::size_t> arrivalReportedAt_;
};
