/*
 * Loads a recorded trace into memory and plays it back as the scanner's answers. Parse splits the
 * text into lines, checks the header line, decodes each later line into an entry and enforces the
 * file, line and memory caps; the entries never change after that. At run time every transport
 * call takes the mutex and goes through TakeCommand, which demands that the next non-question
 * record match exactly and then advances next_, or through AnswerQuestion, which tolerates
 * questions asked more or fewer times than recorded. The first mismatch is stored, passed once to
 * the handler and thrown again by every later command or question.
 */
#include "device/CReplayTrace.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "base/CInputFile.h"
#include "device/CReplayMismatch.h"
#include "device/CTraceDataLimit.h"
#include "device/CTraceLine.h"

namespace {

// Two upper-case hex digits per byte, high nibble first, with no separators: bytes 0x12 0x00
// become "1200".
std::string HexBytes(std::span<const Byte> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const Byte b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

// A Byte prints as two digits and an h, such as "05h" for 5; at most four characters, so eight
// bytes are enough.
std::string HexByte(Byte value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value);
    return text;
}

// Only these three calls carry a command block; open, close and the questions are compared and
// printed without one.
bool HasCommandBlock(CTraceRecord::Call call) {
    return call == CTraceRecord::Call::In || call == CTraceRecord::Call::Out ||
           call == CTraceRecord::Call::None;
}

// Where the data sent differs from the data recorded, said for a person.
std::string DataDifference(std::span<const Byte> recorded, std::span<const Byte> sent) {
    // Sizes are compared first because std::mismatch below reads sent at recorded's offsets. With
    // equal sizes the caller has already found the data unequal, so a differing byte exists:
    // recorded 01 02 03 against sent 01 05 03 gives "byte 1 is 02h in the trace, 05h sent".
    if (recorded.size() != sent.size()) {
        return std::to_string(recorded.size()) + " bytes of data in the trace, " +
               std::to_string(sent.size()) + " sent";
    }
    const auto [r, s] = std::mismatch(recorded.begin(), recorded.end(), sent.begin());
    const auto offset = static_cast<std::size_t>(r - recorded.begin());
    return "different data: byte " + std::to_string(offset) + " is " + HexByte(*r) +
           " in the trace, " + HexByte(*s) + " sent";
}

std::string_view NoNewline(std::string_view line) {
    // Only the \r of a CRLF line end is dropped; the \n was already cut off by the caller.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

std::string ByteCountText(std::size_t bytes) {
    constexpr std::size_t kMB = std::size_t{1} << 20;
    constexpr std::size_t kGB = std::size_t{1} << 30;
    // The largest unit that divides exactly is used: 64 << 20 gives "64 MB", 1 << 30 gives "1 GB",
    // 1500 gives "1500 bytes".
    if (bytes >= kGB && bytes % kGB == 0) {
        return std::to_string(bytes / kGB) + " GB";
    }
    if (bytes >= kMB && bytes % kMB == 0) {
        return std::to_string(bytes / kMB) + " MB";
    }
    return std::to_string(bytes) + " bytes";
}

// The memory a call read from a trace holds: the record and what its fields hold apart.
std::size_t Footprint(const CReplayTrace::Entry& entry) {
    const CTraceRecord& r = entry.record;
    // Uses the sizes of the strings and byte vectors, not their capacities, plus the entry struct
    // itself.
    return sizeof entry + r.time.size() + r.transport.size() + r.device.size() + r.cdb.size() +
           r.sent.size() + r.received.size() + r.errorMessage.size() + r.errorContext.size() +
           r.errorImage.size();
}

}  // namespace

std::shared_ptr<CReplayTrace> CReplayTrace::Load(const std::filesystem::path& file) {
    // Uses the default caps of Limits.
    return Load(file, Limits{});
}

std::shared_ptr<CReplayTrace> CReplayTrace::Load(const std::filesystem::path& file,
                                                 const Limits& limits) {
    // A replay names its trace as any input file: a link is followed, but a FIFO, device or
    // folder is refused before it could stall the tool or fill its memory.
    CInputFile::Result read = CInputFile::Read(file, limits.file);
    if (!read.Ok()) {
        throw std::runtime_error("replay: cannot open the trace " + read.error);
    }
    return Parse(file, read.contents, limits);
}

std::shared_ptr<CReplayTrace> CReplayTrace::Parse(const std::filesystem::path& file,
                                                  std::string_view text, const Limits& limits) {
    const std::string name = file.string();
    const auto lineText = [&](std::size_t number) {
        return "line " + std::to_string(number) + " of " + name;
    };
    // Counts every line read, the header included, so entry line numbers match the file's own
    // numbering from 1.
    std::size_t number = 0;
    // The next line without its end; `unfinished` when no newline ended it.
    const auto nextLine = [&](std::string_view& line, bool& unfinished) {
        if (text.empty()) {
            return false;
        }
        const std::size_t end = text.find('\n');
        // Only the last piece of text can lack a newline, so unfinished is true for the last line
        // at most.
        unfinished = end == std::string_view::npos;
        line = text.substr(0, end);
        text.remove_prefix(unfinished ? text.size() : end + 1);
        ++number;
        // Measured before the \r is stripped, and before decoding, so an overlong line is refused
        // even when it is the unfinished last one.
        if (line.size() > limits.line) {
            throw std::runtime_error("replay: " + lineText(number) + " is longer than " +
                                     ByteCountText(limits.line) +
                                     "; no call the tool makes is written that long");
        }
        line = NoNewline(line);
        return true;
    };

    std::string_view line;
    bool unfinished = false;
    if (!nextLine(line, unfinished)) {
        throw std::runtime_error("replay: " + name + " is empty, not a trace");
    }
    try {
        // The first line must decode as a header; its result is not kept.
        CTraceLine::DecodeHeader(line);
    } catch (const std::exception& reason) {
        throw std::runtime_error("replay: " + name + " is not a trace: " + reason.what());
    }
    std::vector<Entry> entries;
    // Made room for at once, so that growing does not hold the calls twice over.
    const auto newlines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // At most one entry per remaining newline plus one for a last line without one, capped by how
    // many Entry structs the memory cap could hold, so a file of many tiny lines cannot force a
    // huge reservation.
    entries.reserve(std::min(newlines + 1, limits.memory / sizeof(Entry) + 1));
    // Running Footprint total of the entries accepted so far; it never exceeds limits.memory once
    // a line is done.
    std::size_t held = 0;
    const auto tooLarge = [&](std::size_t at) {
        return std::runtime_error("replay: " + lineText(at) + " passes the " +
                                  ByteCountText(limits.memory) +
                                  " a replay may hold in memory (its calls and their data, "
                                  "unpacked); the trace is too large to replay");
    };
    while (nextLine(line, unfinished)) {
        // Blank lines, including a lone \r, are skipped but still counted in number.
        if (line.empty()) {
            continue;
        }
        Entry entry;
        entry.line = number;
        try {
            // Decode gets only the memory still free; because held is at most limits.memory here,
            // the subtraction cannot wrap.
            entry.record = CTraceLine::Decode(line, limits.memory - held);
        } catch (const CTraceDataLimit&) {
            throw tooLarge(number);
        } catch (const std::exception& reason) {
            // A run that crashed may have left its last line half written; everything
            // before it is whole and worth replaying.
            if (unfinished) {
                // Only a decode failure on a last line without a newline ends reading quietly; the
                // same failure on any other line, or a data-limit hit anywhere, is fatal.
                break;
            }
            throw std::runtime_error("replay: " + lineText(number) + ": " + reason.what());
        }
        const CTraceRecord& r = entry.record;
        // An answer larger than what was asked for would overrun the tool's buffer.
        if (r.received.size() > r.length) {
            throw std::runtime_error("replay: " + lineText(number) +
                                     ": the answer is longer than the " + std::to_string(r.length) +
                                     " bytes asked for");
        }
        // The footprint is added after decoding, so the whole trace crossing the cap is caught
        // even when each line alone fit.
        held += Footprint(entry);
        if (held > limits.memory) {
            throw tooLarge(number);
        }
        entries.push_back(std::move(entry));
    }
    return std::make_shared<CReplayTrace>(file, std::move(entries));
}

CReplayTrace::CReplayTrace(std::filesystem::path file, std::vector<Entry> entries)
    : file_(std::move(file)), entries_(std::move(entries)) {}

std::string CReplayTrace::CallName(CTraceRecord::Call call) {
    return CTraceLine::CallName(call);
}

// These three are answered by AnswerQuestion and skipped by NextCommandIndex; every other call is
// a command that must match in order.
bool CReplayTrace::IsQuestion(CTraceRecord::Call call) {
    return call == CTraceRecord::Call::Present || call == CTraceRecord::Call::StatusWord ||
           call == CTraceRecord::Call::Rescan;
}

std::string CReplayTrace::Describe(const Request& request) {
    std::string text = CallName(request.call);
    // Prints a call the same way as the record overload below, so the expected and sent parts of a
    // message line up.
    if (HasCommandBlock(request.call)) {
        text += ' ' + HexBytes(request.cdb);
    }
    return text;
}

std::string CReplayTrace::Describe(const CTraceRecord& record) {
    std::string text = CallName(record.call);
    if (HasCommandBlock(record.call)) {
        text += ' ' + HexBytes(record.cdb);
    }
    return text;
}

std::string CReplayTrace::Where(std::size_t index) const {
    // Uses the file line stored in the entry, not the index, since the header and blank lines make
    // them differ.
    return "line " + std::to_string(entries_[index].line) + " of " + file_.string();
}

std::optional<std::size_t> CReplayTrace::NextCommandIndex(std::size_t from) const {
    // Questions between from and the next command are passed over; this is how a command skips
    // questions the tool did not ask this time.
    for (std::size_t i = from; i < entries_.size(); ++i) {
        if (!IsQuestion(entries_[i].record.call)) {
            return i;
        }
    }
    return std::nullopt;
}

void CReplayTrace::Fail(std::string message) {
    // Only the first message is kept and handed to the handler. The handler runs while the calling
    // transport method holds mutex_, so calling back into this trace from it would block on that
    // non-recursive mutex.
    if (!mismatch_) {
        mismatch_ = message;
        if (mismatchHandler_) {
            mismatchHandler_(message);
        }
    }
    throw CReplayMismatch(*mismatch_);
}

const CTraceRecord& CReplayTrace::TakeCommand(const Request& request) {
    // A stored mismatch ends every command at once, before any record is looked at.
    if (mismatch_) {
        throw CReplayMismatch(*mismatch_);
    }
    const auto index = NextCommandIndex(next_);
    if (!index) {
        const std::string end = entries_.empty()
                                    ? "holds no calls"
                                    : "ends after line " + std::to_string(entries_.back().line);
        Fail("replay: " + file_.string() + " " + end + " but the tool sent " + Describe(request));
    }
    const CTraceRecord& r = entries_[*index].record;
    std::string expected = Describe(r);
    std::string got = Describe(request);
    // Call and transport are compared first, and the command block only when both agree, so a
    // message names the first kind of difference.
    bool same = r.call == request.call && r.transport == request.transport;
    if (HasCommandBlock(request.call) && same) {
        same = std::equal(r.cdb.begin(), r.cdb.end(), request.cdb.begin(), request.cdb.end());
    }
    if (!same) {
        // Transports are named only when they differ, as in "expected open on sti but the tool
        // sent open on aspi".
        if (r.transport != request.transport) {
            expected += " on " + r.transport;
            got += " on " + request.transport;
        }
        Fail("replay: " + Where(*index) + " expected " + expected + " but the tool sent " + got);
    }
    // Length is compared on its own so that the message can give both byte counts.
    if (HasCommandBlock(request.call) && r.length != request.length) {
        Fail("replay: " + Where(*index) + " expected " + expected + " for " +
             std::to_string(r.length) + " bytes but the tool sent " + got + " for " +
             std::to_string(request.length) + " bytes");
    }
    if (request.call == CTraceRecord::Call::Out &&
        !std::equal(r.sent.begin(), r.sent.end(), request.sent.begin(), request.sent.end())) {
        Fail("replay: " + Where(*index) + " expected " + expected + " but the tool sent " + got +
             " with " + DataDifference(r.sent, request.sent));
    }
    // Questions skipped on the way to index are consumed together with it.
    next_ = *index + 1;
    return r;
}

const CTraceRecord& CReplayTrace::AnswerQuestion(const std::string& transport,
                                                 CTraceRecord::Call call) {
    if (mismatch_) {
        throw CReplayMismatch(*mismatch_);
    }
    const auto asks = [&](std::size_t i) {
        return entries_[i].record.call == call && entries_[i].record.transport == transport;
    };
    // A matching question standing next is consumed, so repeated questions walk through their
    // recorded answers in order.
    if (next_ < entries_.size() && asks(next_)) {
        return entries_[next_++].record;
    }
    // The device as it stood when last asked; before the first time, as it was first seen.
    for (std::size_t i = next_; i-- > 0;) {
        if (asks(i)) {
            return entries_[i].record;
        }
    }
    // With no earlier record, the nearest later one answers, again without advancing next_.
    for (std::size_t i = next_; i < entries_.size(); ++i) {
        if (asks(i)) {
            return entries_[i].record;
        }
    }
    Request request{transport, call, {}, 0, {}};
    // A question never recorded on this transport is reported against the next command when there
    // is one, so the message points to where the run stands.
    if (const auto index = NextCommandIndex(next_)) {
        Fail("replay: " + Where(*index) + " expected " + Describe(entries_[*index].record) +
             " but the tool sent " + Describe(request) + " on " + transport);
    }
    Fail("replay: " + file_.string() + " holds no " + CallName(call) + " on " + transport +
         " but the tool sent one");
}

void CReplayTrace::Rethrow(const CTraceRecord& record) {
    CCmdError error = [&] {
        // The image's size picks the form: a full request block, a four-byte code, or otherwise
        // only the recorded message.
        if (record.errorImage.size() == CCmdError::kRequestBlockSize) {
            return CCmdError::FromRequestBlock(record.errorImage);
        }
        if (record.errorImage.size() == 4) {
            std::uint32_t code = 0;
            // The four bytes are read little-endian: 06 00 00 00 gives code 6.
            for (int i = 3; i >= 0; --i) {
                code = (code << 8) | record.errorImage[static_cast<std::size_t>(i)];
            }
            return CCmdError::FromCode(code);
        }
        return CCmdError(record.errorMessage);
    }();
    error.SetContext(record.errorContext);
    throw error;
}

bool CReplayTrace::Open(const std::string& transport, std::string& device) {
    std::lock_guard lock(mutex_);
    const CTraceRecord& r = TakeCommand({transport, CTraceRecord::Call::Open, {}, 0, {}});
    // A failed open marks the device away so that TakeArrival can report the next recorded open; a
    // successful one clears the flag.
    away_ = r.result == 0;
    device = r.result != 0 ? r.device : std::string();
    return r.result != 0;
}

void CReplayTrace::Close(const std::string& transport) {
    std::lock_guard lock(mutex_);
    // Closing happens in clean-up, where nothing may throw: a mismatch is kept and reported
    // by the next call or at the end of the run.
    try {
        TakeCommand({transport, CTraceRecord::Call::Close, {}, 0, {}});
        // Set only when the close matched; after a mismatch the device is not marked away.
        away_ = true;
    } catch (const CReplayMismatch&) {
    }
}

void CReplayTrace::Rescan(const std::string& transport) {
    std::lock_guard lock(mutex_);
    // The recorded result is not used; the rescan only has to be answered.
    AnswerQuestion(transport, CTraceRecord::Call::Rescan);
}

std::uint32_t CReplayTrace::StatusWord(const std::string& transport) {
    std::lock_guard lock(mutex_);
    return static_cast<std::uint32_t>(
        AnswerQuestion(transport, CTraceRecord::Call::StatusWord).result);
}

bool CReplayTrace::Present(const std::string& transport) {
    std::lock_guard lock(mutex_);
    return AnswerQuestion(transport, CTraceRecord::Call::Present).result != 0;
}

int CReplayTrace::DataIn(const std::string& transport, const CCDB& cdb, Byte* data,
                         std::size_t length) {
    std::unique_lock lock(mutex_);
    const CTraceRecord& r =
        TakeCommand({transport, CTraceRecord::Call::In, cdb.Bytes(), length, {}});
    // entries_ is const and never moves, so r stays valid after the unlock; the copy and any
    // thrown error happen outside the lock.
    lock.unlock();
    // Also before a recorded error: a short transfer delivers what arrived before it ended.
    std::copy_n(r.received.begin(), std::min(r.received.size(), length), data);
    if (!r.good) {
        Rethrow(r);
    }
    return static_cast<int>(r.result);
}

int CReplayTrace::DataOut(const std::string& transport, const CCDB& cdb, const Byte* data,
                          std::size_t length) {
    std::unique_lock lock(mutex_);
    const CTraceRecord& r = TakeCommand({transport, CTraceRecord::Call::Out, cdb.Bytes(), length,
                                         std::span<const Byte>(data, length)});
    lock.unlock();
    if (!r.good) {
        Rethrow(r);
    }
    return static_cast<int>(r.result);
}

int CReplayTrace::NoData(const std::string& transport, const CCDB& cdb) {
    std::unique_lock lock(mutex_);
    const CTraceRecord& r = TakeCommand({transport, CTraceRecord::Call::None, cdb.Bytes(), 0, {}});
    lock.unlock();
    if (!r.good) {
        Rethrow(r);
    }
    return static_cast<int>(r.result);
}

bool CReplayTrace::TakeArrival() {
    std::lock_guard lock(mutex_);
    // True only while the device is away, no mismatch is stored, the next command is an open and
    // that open's index has not been reported yet. After a close followed by questions and an
    // open, the first call returns true and later calls return false until that open is played.
    if (!away_ || mismatch_) {
        return false;
    }
    const auto index = NextCommandIndex(next_);
    if (!index || entries_[*index].record.call != CTraceRecord::Call::Open ||
        arrivalReportedAt_ == index) {
        return false;
    }
    arrivalReportedAt_ = index;
    return true;
}

std::optional<std::string> CReplayTrace::Mismatch() const {
    std::lock_guard lock(mutex_);
    return mismatch_;
}

std::optional<std::string> CReplayTrace::Unplayed() const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = next_; i < entries_.size(); ++i) {
        const CTraceRecord& r = entries_[i].record;
        // A trace left with only questions and closes counts as played to its end.
        if (!IsQuestion(r.call) && r.call != CTraceRecord::Call::Close) {
            return "replay: the tool stopped before " + Where(i) + ", which expected " +
                   Describe(r);
        }
    }
    return std::nullopt;
}

void CReplayTrace::SetMismatchHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(mutex_);
    // Set under the lock, so it cannot change while Fail is calling it.
    mismatchHandler_ = std::move(handler);
}
