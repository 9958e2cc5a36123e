// A trace given to replay comes from outside (a customer's machine, a bug report): any text
// must be read or refused with a reason, without a crash, a hang or memory beyond the limits
// it is read with. A trace that was read must play to its end when the tool makes exactly
// the calls it records, and fail calls only with command errors.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "device/CCDB.h"
#include "device/CCmdError.h"
#include "device/CReplayTrace.h"
#include "device/CTraceLine.h"

namespace {

using Call = CTraceRecord::Call;

// Small limits, so that the fuzzer reaches them with small inputs and stays far below its own
// memory limit.
const CReplayTrace::Limits kLimits{.file = 1u << 20, .line = 64u << 10, .memory = 16u << 20};
// Answers the harness makes room for; a trace asking for more is only read.
constexpr std::size_t kLongestAnswer = 1u << 20;

// A call the tool could make; a command error (a recorded one, or a mismatch) is an answer.
template <typename Ask>
void Make(Ask ask) {
    try {
        ask();
    } catch (const CCmdError&) {
    }
}

// The trace's calls as the replay read them: its lines after the header, decoded the same way.
std::vector<CTraceRecord> RecordedCalls(std::string_view text) {
    std::vector<CTraceRecord> records;
    bool header = true;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (header || line.empty()) {
            header = false;
            continue;
        }
        try {
            records.push_back(CTraceLine::Decode(line));
        } catch (const std::runtime_error&) {
            break;  // only a last line left half written gets here
        }
    }
    return records;
}

void Play(CReplayTrace& trace, const CTraceRecord& r) {
    const CCDB cdb{std::span<const Byte>(r.cdb)};
    switch (r.call) {
        case Call::Open: {
            std::string device;
            Make([&] { trace.Open(r.transport, device); });
            break;
        }
        case Call::Close:
            trace.Close(r.transport);
            break;
        case Call::Rescan:
            Make([&] { trace.Rescan(r.transport); });
            break;
        case Call::StatusWord:
            Make([&] { trace.StatusWord(r.transport); });
            break;
        case Call::Present:
            Make([&] { trace.Present(r.transport); });
            break;
        case Call::In: {
            std::vector<Byte> answer(r.length);
            Make([&] { trace.DataIn(r.transport, cdb, answer.data(), answer.size()); });
            break;
        }
        case Call::Out:
            Make([&] { trace.DataOut(r.transport, cdb, r.sent.data(), r.sent.size()); });
            break;
        case Call::None:
            Make([&] { trace.NoData(r.transport, cdb); });
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<CReplayTrace> trace;
    try {
        trace = CReplayTrace::Parse("fuzz.trace", text, kLimits);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::vector<CTraceRecord> calls = RecordedCalls(text);
    for (const CTraceRecord& call : calls) {
        if (call.length > kLongestAnswer) {
            return 0;
        }
    }
    for (const CTraceRecord& call : calls) {
        trace->TakeArrival();
        Play(*trace, call);
    }
    if (trace->Mismatch() || trace->Unplayed()) {
        __builtin_trap();
    }
    // Past its end every further command is a mismatch, and stays one.
    Make([&] { trace->NoData("sti", CCDB{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}); });
    if (!trace->Mismatch()) {
        __builtin_trap();
    }
    return 0;
}
