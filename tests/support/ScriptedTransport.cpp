/*
 * Stands in for the command transport. Each command the code under test sends is logged, then
 * answered by the head of an ordered script, by a standing rule, or not at all. Tests add steps
 * with Expect, Next or Always and shape each answer with the chained Step methods; a scripted step
 * is used up after its count of matches, while a rule never is. A command out of order, or
 * unmatched while strict, becomes a test failure and a thrown CCmdError. One mutex guards script,
 * rules, log and the open state.
 */
#include "support/ScriptedTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

// Two upper-case hex digits per byte joined by spaces, e.g. {0x0A, 0xFF} gives "0A FF"; the
// four-byte buffer fits the digits, the space and the terminator, and the trailing space is
// dropped.
std::string Hex(std::span<const Byte> bytes) {
    std::string text;
    for (const Byte b : bytes) {
        char part[4];
        std::snprintf(part, sizeof part, "%02X ", b);
        text += part;
    }
    if (!text.empty()) text.pop_back();
    return text;
}

// None, and any value outside the enum, fall through to "none".
const char* DirectionName(DataDirection direction) {
    switch (direction) {
        case DataDirection::In:
            return "in";
        case DataDirection::Out:
            return "out";
        case DataDirection::None:
            break;
    }
    return "none";
}

std::string Describe(std::span<const Byte> cdb, DataDirection direction, std::size_t length) {
    return "[" + Hex(cdb) + "] " + DirectionName(direction) + " " + std::to_string(length);
}

constexpr Byte kIncorrectLengthBit = 0x20;
constexpr Byte kFixedFormatCurrent = 0x70;
constexpr Byte kAdditionalSenseLength = 6;

}  // namespace

// ---- Step ---------------------------------------------------------------------------------

ScriptedTransport::Step& ScriptedTransport::Step::Reply(std::vector<Byte> bytes) {
    // Copies as much as the caller's buffer holds: extra bytes are dropped, and a shorter reply
    // leaves the rest untouched while Run still reports the full length.
    answer = [bytes = std::move(bytes)](const Exchange&, std::span<Byte> dataIn) {
        std::copy_n(bytes.begin(), std::min(bytes.size(), dataIn.size()), dataIn.begin());
    };
    return *this;
}

ScriptedTransport::Step& ScriptedTransport::Step::Succeed() {
    // With no answer, Run leaves the buffer alone and reports success with the requested length.
    answer = nullptr;
    return *this;
}

ScriptedTransport::Step& ScriptedTransport::Step::ReplyShort(std::vector<Byte> bytes) {
    answer = [bytes = std::move(bytes)](const Exchange& exchange, std::span<Byte> dataIn) {
        const std::size_t given = std::min(bytes.size(), dataIn.size());
        std::copy_n(bytes.begin(), given, dataIn.begin());
        // Residue is what was asked minus what was given: asking 36 with 20 bytes gives 16, sent
        // back as sense key 0 with the incorrect-length bit set. Without a data-in buffer nothing
        // is given, so the residue is the whole length.
        const auto residue = static_cast<std::uint32_t>(exchange.length - given);
        throw CCmdError::FromSense(MakeSense(0, 0, 0, residue));
    };
    return *this;
}

ScriptedTransport::Step& ScriptedTransport::Step::Sense(Byte key, Byte asc, Byte ascq) {
    return Throw(CCmdError::FromSense(MakeSense(key, asc, ascq)));
}

ScriptedTransport::Step& ScriptedTransport::Step::Throw(CCmdError error) {
    // The stored error is copied into each throw, so the step fails every time it is used.
    answer = [error = std::move(error)](const Exchange&, std::span<Byte>) { throw error; };
    return *this;
}

ScriptedTransport::Step& ScriptedTransport::Step::Do(Handler handler) {
    answer = std::move(handler);
    return *this;
}

ScriptedTransport::Step& ScriptedTransport::Step::Times(int count) {
    // Counts below 1 become 1, so after Times a step answers at least once before it is dropped.
    remaining = std::max(count, 1);
    return *this;
}

// ---- Script -------------------------------------------------------------------------------

ScriptedTransport::ScriptedTransport() = default;
ScriptedTransport::~ScriptedTransport() = default;

ScriptedTransport::Step& ScriptedTransport::Add(std::deque<Step>& list,
                                                std::function<bool(const Exchange&)> matches,
                                                std::string description) {
    // Steps live in a deque, so adding one leaves references returned for earlier steps valid
    // while a test goes on chaining calls on them.
    std::lock_guard lock(mutex_);
    Step& step = list.emplace_back();
    step.matches = std::move(matches);
    step.description = std::move(description);
    return step;
}

ScriptedTransport::Step& ScriptedTransport::Expect(const CCommandBlock& cdb) {
    // Matches the exact block bytes, direction and data length; outgoing data is not compared.
    Exchange wanted{cdb.Vector(), cdb.Direction(), cdb.DataLength(), {}, false};
    std::string description = Describe(wanted.cdb, wanted.direction, wanted.length);
    return Add(
        script_,
        [wanted](const Exchange& e) {
            return e.cdb == wanted.cdb && e.direction == wanted.direction &&
                   e.length == wanted.length;
        },
        std::move(description));
}

ScriptedTransport::Step& ScriptedTransport::Expect(std::vector<Byte> cdbBytes) {
    // Matches the block bytes alone, in any direction and at any length.
    std::string description = "[" + Hex(cdbBytes) + "]";
    return Add(
        script_, [cdbBytes = std::move(cdbBytes)](const Exchange& e) { return e.cdb == cdbBytes; },
        std::move(description));
}

ScriptedTransport::Step& ScriptedTransport::Expect(std::function<bool(const Exchange&)> predicate,
                                                   std::string description) {
    return Add(script_, std::move(predicate), std::move(description));
}

ScriptedTransport::Step& ScriptedTransport::Next() {
    return Add(
        script_, [](const Exchange&) { return true; }, "any command");
}

ScriptedTransport::Step& ScriptedTransport::Always(const CCommandBlock& cdb) {
    // A rule is consulted only when the script's head does not match, and it is never used up.
    Exchange wanted{cdb.Vector(), cdb.Direction(), cdb.DataLength(), {}, false};
    std::string description = Describe(wanted.cdb, wanted.direction, wanted.length);
    return Add(
        rules_,
        [wanted](const Exchange& e) {
            return e.cdb == wanted.cdb && e.direction == wanted.direction &&
                   e.length == wanted.length;
        },
        std::move(description));
}

ScriptedTransport::Step& ScriptedTransport::Always(std::function<bool(const Exchange&)> predicate,
                                                   std::string description) {
    return Add(rules_, std::move(predicate), std::move(description));
}

void ScriptedTransport::Strict(bool strict) {
    // With strict off, a command that matches nothing once the script is empty succeeds silently.
    std::lock_guard lock(mutex_);
    strict_ = strict;
}

bool ScriptedTransport::ScriptDone() const {
    // True once each scripted step has been matched its full count; rules do not count.
    std::lock_guard lock(mutex_);
    return script_.empty();
}

std::vector<ScriptedTransport::Exchange> ScriptedTransport::Log() const {
    // A copy taken under the lock, so the caller may read it while commands keep arriving.
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<std::vector<Byte>> ScriptedTransport::Blocks() const {
    std::lock_guard lock(mutex_);
    std::vector<std::vector<Byte>> blocks;
    blocks.reserve(log_.size());
    for (const Exchange& e : log_) blocks.push_back(e.cdb);
    return blocks;
}

void ScriptedTransport::ClearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

std::vector<Byte> ScriptedTransport::MakeSense(Byte key, Byte asc, Byte ascq,
                                               std::optional<std::uint32_t> residue) {
    // Fixed-format sense data: response code in byte 0, key in the low four bits of byte 2, the
    // residue big-endian in bytes 3 to 6 with the incorrect-length bit set, additional length in
    // byte 7, and ASC and ASCQ in bytes 12 and 13. A residue of 16 fills bytes 3 to 6 with 00 00
    // 00 10.
    std::vector<Byte> sense(CCmdError::kSenseSize, 0);
    sense[0] = kFixedFormatCurrent;
    sense[2] = static_cast<Byte>(key & 0x0F);
    if (residue) {
        sense[2] |= kIncorrectLengthBit;
        sense[3] = static_cast<Byte>(*residue >> 24);
        sense[4] = static_cast<Byte>(*residue >> 16);
        sense[5] = static_cast<Byte>(*residue >> 8);
        sense[6] = static_cast<Byte>(*residue);
    }
    sense[7] = kAdditionalSenseLength;
    sense[12] = asc;
    sense[13] = ascq;
    return sense;
}

// ---- Answering ----------------------------------------------------------------------------

int ScriptedTransport::Run(Exchange exchange, std::span<Byte> dataIn) {
    // The answer is copied out of its step under the lock and run after the lock is released,
    // because the step may already have been popped and the handler may call back into the
    // transport.
    Handler answer;
    std::string failure;
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        index = log_.size();
        log_.push_back(exchange);
        // Order of choice: the script's head, then the first matching rule in the order added,
        // then a mismatch failure while steps remain, and then a failure only when strict.
        if (!script_.empty() && script_.front().matches(exchange)) {
            answer = script_.front().answer;
            if (--script_.front().remaining == 0) script_.pop_front();
        } else if (auto rule = std::find_if(rules_.begin(), rules_.end(),
                                            [&](const Step& s) { return s.matches(exchange); });
                   rule != rules_.end()) {
            answer = rule->answer;
        } else if (!script_.empty()) {
            failure = "expected " + script_.front().description + ", got " +
                      Describe(exchange.cdb, exchange.direction, exchange.length);
        } else if (strict_) {
            failure =
                "unscripted command " + Describe(exchange.cdb, exchange.direction, exchange.length);
        }
        if (!failure.empty()) log_[index].failed = true;
    }
    if (!failure.empty()) {
        // Records a non-fatal test failure and also fails the command, so the code under test does
        // not go on as if it had been answered.
        ADD_FAILURE() << "ScriptedTransport: " << failure;
        throw CCmdError("ScriptedTransport: " + failure);
    }
    if (answer) {
        try {
            answer(exchange, dataIn);
        } catch (const CCmdError&) {
            std::lock_guard lock(mutex_);
            log_[index].failed = true;
            throw;
        }
    }
    // The requested length is reported whatever the reply copied, capped at INT32_MAX so that it
    // fits the int.
    return static_cast<int>(std::min<std::size_t>(exchange.length, INT32_MAX));
}

int ScriptedTransport::DataIn(const CCDB& cdb, Byte* data, std::size_t length) {
    // The handler writes straight into the caller's buffer of the given length.
    return Run(Exchange{cdb.Vector(), DataDirection::In, length, {}, false},
               std::span<Byte>(data, length));
}

int ScriptedTransport::DataOut(const CCDB& cdb, const Byte* data, std::size_t length) {
    // The outgoing bytes are copied into the log so tests can check what was sent; the handler
    // gets an empty buffer.
    return Run(Exchange{cdb.Vector(), DataDirection::Out, length,
                        std::vector<Byte>(data, data + length), false},
               {});
}

int ScriptedTransport::NoData(const CCDB& cdb) {
    return Run(Exchange{cdb.Vector(), DataDirection::None, 0, {}, false}, {});
}

// ---- Transport state ----------------------------------------------------------------------

void ScriptedTransport::SetOpenResult(bool result) {
    std::lock_guard lock(mutex_);
    openResult_ = result;
}

void ScriptedTransport::SetStatusWord(std::uint32_t status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

void ScriptedTransport::SetPresent(bool present) {
    std::lock_guard lock(mutex_);
    present_ = present;
}

void ScriptedTransport::SetNameOnOpen(std::string name) {
    std::lock_guard lock(mutex_);
    nameOnOpen_ = std::move(name);
}

int ScriptedTransport::OpenCount() const {
    std::lock_guard lock(mutex_);
    return opens_;
}

int ScriptedTransport::CloseCount() const {
    std::lock_guard lock(mutex_);
    return closes_;
}

int ScriptedTransport::RescanCount() const {
    std::lock_guard lock(mutex_);
    return rescans_;
}

bool ScriptedTransport::IsOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

bool ScriptedTransport::Open() {
    // Every call is counted, failing or not; the device name is set only when the scripted result
    // is success.
    std::lock_guard lock(mutex_);
    ++opens_;
    open_ = openResult_;
    if (open_) SetDeviceName(nameOnOpen_);
    return open_;
}

void ScriptedTransport::Close() {
    std::lock_guard lock(mutex_);
    // Counts every call, open or not, and leaves the transport closed.
    ++closes_;
    open_ = false;
}

void ScriptedTransport::Rescan() {
    std::lock_guard lock(mutex_);
    ++rescans_;
}

std::uint32_t ScriptedTransport::StatusWord() {
    std::lock_guard lock(mutex_);
    return status_;
}

bool ScriptedTransport::WantedDevicePresent() {
    std::lock_guard lock(mutex_);
    return present_;
}
