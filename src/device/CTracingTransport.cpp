/*
 * Wraps a transport so that each call is timed, turned into a CTraceRecord and queued on a shared
 * CTraceWriter, while the caller gets the wrapped transport's result, buffer contents or exception
 * as they were. Plain covers the calls without data and records whatever they return. Command
 * covers the three data calls: it copies the sent bytes before the call and the received bytes
 * after it, and on a CCmdError it records the error and rethrows it. A record is written only once
 * its call has ended, so the writer numbers calls in the order they finished.
 */
#include "device/CTracingTransport.h"

#include <chrono>
#include <type_traits>

#include "device/CCmdError.h"
#include "device/CTraceLine.h"

namespace {

using Clock = std::chrono::steady_clock;

// A call being timed: when it was made, as the trace writes it, and how long it has taken.
class Stopwatch {
public:
    // time_ is declared before start_, so the wall-clock stamp is formatted before the steady
    // clock starts and the formatting is not counted in the duration.
    Stopwatch()
        : time_(CTraceLine::Timestamp(std::chrono::system_clock::now())), start_(Clock::now()) {}
    // Moves the stamp out, so it can be read once only; each caller reads it once, after the call.
    std::string Time() { return std::move(time_); }
    double Milliseconds() const {
        return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    }

private:
    std::string time_;
    Clock::time_point start_;
};

}  // namespace

CTracingTransport::CTracingTransport(std::unique_ptr<CCommandObject> inner,
                                     std::string transportName,
                                     std::shared_ptr<CTraceWriter> writer)
    : inner_(std::move(inner)),
      transportName_(std::move(transportName)),
      writer_(std::move(writer)) {
    // The wrapped transport asks its owner which devices to open; its owner is now this
    // wrapper's owner.
    inner_->SetWantedNameProvider([this](int index) { return WantedDeviceName(index); });
}

template <typename Call>
auto CTracingTransport::Plain(CTraceRecord::Call kind, Call&& call) {
    // There is no try here: a call that throws leaves no record, and the exception goes on to the
    // caller.
    Stopwatch watch;
    CTraceRecord record;
    // Close and Rescan return nothing, so their records keep result 0.
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        record.ms = watch.Milliseconds();
    } else {
        const auto result = call();
        record.ms = watch.Milliseconds();
        // A bool becomes 0 or 1; a StatusWord value fits whole in the 64-bit field.
        record.result = static_cast<std::int64_t>(result);
    }
    record.time = watch.Time();
    record.transport = transportName_;
    record.call = kind;
    if (kind == CTraceRecord::Call::Open) {
        // Read after the call, so it is the name actually opened.
        record.device = inner_->DeviceName();
    }
    writer_->Write(std::move(record));
}

bool CTracingTransport::Open() {
    bool opened = false;
    // The lambda both stores and returns the outcome, so Plain records it as the result and Open
    // can still return it.
    Plain(CTraceRecord::Call::Open, [&] { return opened = inner_->Open(); });
    SetDeviceName(opened ? inner_->DeviceName() : std::string());
    return opened;
}

void CTracingTransport::Close() {
    Plain(CTraceRecord::Call::Close, [&] { inner_->Close(); });
    SetDeviceName({});
}

void CTracingTransport::Rescan() {
    Plain(CTraceRecord::Call::Rescan, [&] { inner_->Rescan(); });
}

std::uint32_t CTracingTransport::StatusWord() {
    std::uint32_t word = 0;
    Plain(CTraceRecord::Call::StatusWord, [&] { return word = inner_->StatusWord(); });
    return word;
}

bool CTracingTransport::WantedDevicePresent() {
    bool present = false;
    Plain(CTraceRecord::Call::Present, [&] { return present = inner_->WantedDevicePresent(); });
    return present;
}

template <typename Call>
int CTracingTransport::Command(CTraceRecord::Call kind, const CCDB& cdb, Byte* received,
                               const Byte* sent, std::size_t length, Call&& call) {
    CTraceRecord record;
    record.transport = transportName_;
    record.call = kind;
    record.cdb = cdb.Vector();
    record.length = length;
    if (sent != nullptr) {
        // For 64 KiB or more this may be a buffer left by an already encoded record; assign fills
        // it without fresh allocation.
        record.sent = writer_->TakeBuffer(length);
        record.sent.assign(sent, sent + length);
    }
    // Started after the sent data is copied, so the copy is not counted in the call's time.
    Stopwatch watch;
    int result = 0;
    try {
        result = call();
        record.ms = watch.Milliseconds();
        record.result = result;
        if (received != nullptr) {
            // The result is not a byte count, so after a good call the whole length is kept.
            record.received = writer_->TakeBuffer(length);
            record.received.assign(received, received + length);
        }
    } catch (const CCmdError& error) {
        record.ms = watch.Milliseconds();
        record.good = false;
        record.errorMessage = error.Message();
        record.errorContext = error.Context();
        record.errorImage = error.Vector();
        // A transfer that ended short delivered the bytes before the residue, and callers
        // go on with them.
        if (received != nullptr && error.HasIncorrectLength() && error.Information() <= length) {
            record.received.assign(received, received + (length - error.Information()));
        }
        record.time = watch.Time();
        writer_->Write(std::move(record));
        // The record is queued first; the same error object then reaches the caller.
        throw;
    }
    record.time = watch.Time();
    writer_->Write(std::move(record));
    return result;
}

int CTracingTransport::DataIn(const CCDB& cdb, Byte* data, std::size_t length) {
    return Command(CTraceRecord::Call::In, cdb, data, nullptr, length,
                   [&] { return inner_->DataIn(cdb, data, length); });
}

int CTracingTransport::DataOut(const CCDB& cdb, const Byte* data, std::size_t length) {
    return Command(CTraceRecord::Call::Out, cdb, nullptr, data, length,
                   [&] { return inner_->DataOut(cdb, data, length); });
}

int CTracingTransport::NoData(const CCDB& cdb) {
    return Command(CTraceRecord::Call::None, cdb, nullptr, nullptr, 0,
                   [&] { return inner_->NoData(cdb); });
}
