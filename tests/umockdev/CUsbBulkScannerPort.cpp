/*
 * Plays the scanner's bulk firmware. Out parses each header written to the OUT endpoint and
 * collects any outgoing data the header announces. Only then does RunCommand execute the command
 * on the simulated scanner. RunCommand queues the answer as separate IN transfers (data, then a
 * 4-byte status word), which In hands out one at a time. All of this state is kept under one
 * mutex. Disconnect only sets an atomic flag that the next Out or ClearHalt takes up, so it can be
 * called from inside a command that already holds the mutex.
 */
#include "CUsbBulkScannerPort.h"

#include <algorithm>
#include <utility>

#include "base/LittleEndian.h"
#include "device/StiRecord.h"
#include "sim/CSimScanner.h"

namespace {

// Offsets into the fixed-size header, which holds the direction at byte 0: the CDB starts at byte
// 4, its length is a 16-bit field at byte 14, and the data length is a 32-bit field at byte 20.
constexpr std::size_t kCdbOffset = 4;
constexpr std::size_t kCdbLengthOffset = 14;
constexpr std::size_t kDataLengthOffset = 20;
// Status word sent for a command the scanner failed or ran while it was away.
constexpr std::uint32_t kStatusFailed = 0;
// Larger than any single command the tool sends; a header asking for more is a broken one.
constexpr std::uint32_t kMaxDataLength = 64u << 20;

}  // namespace

CUsbBulkScannerPort::CUsbBulkScannerPort(std::shared_ptr<CSimScanner> scanner)
    : scanner_(std::move(scanner)) {}

bool CUsbBulkScannerPort::Out(std::span<const Byte> data) {
    std::lock_guard lock(mutex_);
    // A pending disconnect is taken first, so a header sent after the scanner came back meets
    // unhalted endpoints and no leftover answer.
    TakeDisconnect();
    if (outHalted_) {
        return false;
    }
    // Data phase: chunks are appended until the announced length is reached. E.g. a header
    // announcing 1000 bytes, then OUT transfers of 512 and 488 bytes, runs the command on the
    // second one.
    if (receivingData_) {
        dataOut_.insert(dataOut_.end(), data.begin(), data.end());
        if (dataOut_.size() >= dataOutExpected_) {
            receivingData_ = false;
            RunCommand();
        }
        return true;
    }
    // A transfer that is not exactly header-sized gets direction all ones and CDB length 0, which
    // fail the check below, so stray data halts the endpoint.
    const auto direction = data.size() == sti_record::kSystem64HeaderSize
                               ? GetLe32(data.data())
                               : std::uint32_t{0xFFFFFFFF};
    const std::size_t cdbLength = data.size() == sti_record::kSystem64HeaderSize
                                      ? GetLe16(data.data() + kCdbLengthOffset)
                                      : 0;
    const std::uint32_t length = data.size() == sti_record::kSystem64HeaderSize
                                     ? GetLe32(data.data() + kDataLengthOffset)
                                     : 0;
    // Once halted, every OUT returns false until ClearHalt or a disconnect.
    if (direction > static_cast<std::uint32_t>(sti_record::Direction::Out) || cdbLength == 0 ||
        cdbLength > sti_record::kMaxCdbLength || length > kMaxDataLength) {
        // Not a header the firmware understands: it refuses the transfer.
        outHalted_ = true;
        return false;
    }
    header_.assign(data.begin(), data.end());
    dataOut_.clear();
    // Only commands with data out wait for more transfers; data-in and zero-length commands run at
    // once.
    if (direction == static_cast<std::uint32_t>(sti_record::Direction::Out) && length > 0) {
        dataOutExpected_ = length;
        receivingData_ = true;
        return true;
    }
    RunCommand();
    return true;
}

void CUsbBulkScannerPort::RunCommand() {
    // Counts every command handed to the simulated scanner, whatever its outcome.
    ++commandsRun_;
    const auto direction = static_cast<sti_record::Direction>(GetLe32(header_.data()));
    const std::size_t cdbLength = GetLe16(header_.data() + kCdbLengthOffset);
    const std::uint32_t length = GetLe32(header_.data() + kDataLengthOffset);
    // Sized to the header's length only for data in; Execute writes into it through
    // exchange.dataIn.
    std::vector<Byte> dataIn(direction == sti_record::Direction::In ? length : 0);

    SimExchange exchange;
    exchange.cdb = std::span<const Byte>(header_.data() + kCdbOffset, cdbLength);
    if (direction == sti_record::Direction::In && length > 0) {
        exchange.direction = SimDirection::In;
        exchange.dataIn = dataIn;
    } else if (direction == sti_record::Direction::Out && length > 0) {
        exchange.direction = SimDirection::Out;
        exchange.dataOut =
            std::span<const Byte>(dataOut_.data(), std::min<std::size_t>(dataOut_.size(), length));
    }
    const SimResult result = scanner_->Execute(exchange);

    std::vector<Byte> status(4);
    // Good only when the scanner was connected and reported success.
    PutLe32(status.data(),
            result.connected && result.good ? sti_record::kStatusGood : kStatusFailed);
    // Without an IN data phase only the status word is queued, and an armed fault is not consumed.
    if (exchange.direction != SimDirection::In) {
        inQueue_.push_back(std::move(status));
        return;
    }
    // Trimmed to what the scanner produced, so a short answer reaches the host as a short
    // transfer.
    dataIn.resize(std::min(result.transferred, dataIn.size()));
    // An armed fault applies to exactly one data-in command; it is cleared here whether or not it
    // fires.
    const std::optional<Fault> fault = std::exchange(armed_, std::nullopt);
    // A stall drops both data and status; the host's clear-halt then also drops the command.
    if (fault == Fault::Stall) {
        inHalted_ = true;
        return;
    }
    // Hold parks both transfers in held_ until HostGaveUp moves them, in order, behind whatever
    // the IN queue already has.
    auto& queue = fault == Fault::Hold ? held_ : inQueue_;
    queue.push_back(std::move(dataIn));
    queue.push_back(std::move(status));
}

CUsbBulkScannerPort::InAnswer CUsbBulkScannerPort::In(std::size_t maxLength) {
    std::lock_guard lock(mutex_);
    InAnswer answer;
    if (inHalted_) {
        answer.kind = InAnswer::Kind::Stall;
        return answer;
    }
    // With nothing queued the answer stays Kind::Nothing, which leaves the host's transfer
    // waiting.
    if (inQueue_.empty()) {
        return answer;
    }
    // One queued transfer per IN transfer: a short packet ends it on the wire as well.
    std::vector<Byte>& front = inQueue_.front();
    // E.g. a 1000-byte data transfer read with maxLength 512 gives 512 bytes now and leaves 488 at
    // the front for the next IN.
    const std::size_t taken = std::min(maxLength, front.size());
    answer.kind = InAnswer::Kind::Data;
    answer.bytes.assign(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(taken));
    if (taken == front.size()) {
        inQueue_.pop_front();
    } else {
        front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    return answer;
}

void CUsbBulkScannerPort::HostGaveUp() {
    std::lock_guard lock(mutex_);
    // Order is kept, so the late data comes out before the late status.
    while (!held_.empty()) {
        inQueue_.push_back(std::move(held_.front()));
        held_.pop_front();
    }
}

void CUsbBulkScannerPort::ClearHalt(std::uint8_t endpoint) {
    std::lock_guard lock(mutex_);
    TakeDisconnect();
    if (endpoint == kBulkIn) {
        inHalted_ = false;
    } else if (endpoint == kBulkOut) {
        outHalted_ = false;
    }
    // Clearing any endpoint ends the command: queued, held and partly received data are dropped,
    // while the other endpoint's halt flag stays.
    DropCommand();
}

void CUsbBulkScannerPort::Disconnect() {
    // The command that caused it may hold the mutex, and its status is still sent: the next
    // command or clear-halt starts from the fresh state.
    disconnected_ = true;
}

void CUsbBulkScannerPort::TakeDisconnect() {
    // The exchange reads and resets the flag in one step, so each disconnect resets the state
    // once.
    if (disconnected_.exchange(false)) {
        inHalted_ = false;
        outHalted_ = false;
        armed_.reset();
        DropCommand();
    }
}

void CUsbBulkScannerPort::DropCommand() {
    inQueue_.clear();
    held_.clear();
    receivingData_ = false;
    dataOut_.clear();
}

std::optional<std::uint32_t> CUsbBulkScannerPort::ControlRead(std::uint16_t code) const {
    switch (code) {
        case sti_record::kControlReadOption:
            return 1;  // the driver takes the option
        case sti_record::kControlStatusWord:
            // The status word read reports the simulated scanner's sensor state.
            return scanner_->SensorState();
        default:
            return std::nullopt;
    }
}

void CUsbBulkScannerPort::Arm(Fault fault) {
    std::lock_guard lock(mutex_);
    armed_ = fault;
}

int CUsbBulkScannerPort::CommandsRun() const {
    std::lock_guard lock(mutex_);
    return commandsRun_;
}
