#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "base/CMsgBuffer.h"

class CSimScanner;

// The scanner's USB firmware as the host sees it on the wire: it reads the command header and
// outgoing data from the bulk OUT endpoint, runs each command on the simulated scanner and
// queues the incoming data and the status word for the bulk IN endpoint, one transfer each.
//
// Faults of the data phase can be armed for the next command with data in:
//   Stall: the scanner halts its IN endpoint instead of sending the data;
//   Hold:  the scanner sends nothing until the host gives up waiting, then sends the data and
//          the status late, where the next command's host would read them as its own.
// A clear-halt request on either endpoint ends the command in progress and drops whatever the
// scanner still had to send, so the host can start the next command cleanly.
//
// Thread-safe: the usbdevfs handler calls it from the testbed's worker thread.
class CUsbBulkScannerPort {
public:
    static constexpr std::uint8_t kBulkIn = 0x81;
    static constexpr std::uint8_t kBulkOut = 0x02;

    enum class Fault { Stall, Hold };

    // What an IN transfer gets.
    struct InAnswer {
        enum class Kind { Data, Stall, Nothing } kind = Kind::Nothing;
        std::vector<Byte> bytes;
    };

    explicit CUsbBulkScannerPort(std::shared_ptr<CSimScanner> scanner);

    // An OUT transfer; false when the endpoint is halted (the host sees a stall).
    bool Out(std::span<const Byte> data);
    // An IN transfer of up to maxLength bytes: the front of the next queued transfer.
    InAnswer In(std::size_t maxLength);
    // The host cancelled an IN transfer that got nothing (its time-out ran out).
    void HostGaveUp();
    void ClearHalt(std::uint8_t endpoint);
    // The scanner left the bus: it comes back with fresh endpoints and no command in progress.
    // Safe to call from inside a command (a reset drops off the bus while it runs).
    void Disconnect();
    // The vendor control request's 32-bit answer for a read code; nullopt for an unknown code.
    std::optional<std::uint32_t> ControlRead(std::uint16_t code) const;

    void Arm(Fault fault);
    // Commands the scanner started, for tests that check what reached it.
    int CommandsRun() const;

private:
    void RunCommand();      // mutex held
    void DropCommand();     // mutex held
    void TakeDisconnect();  // mutex held

    std::shared_ptr<CSimScanner> scanner_;
    mutable std::mutex mutex_;
    std::vector<Byte> header_;
    std::vector<Byte> dataOut_;
    std::size_t dataOutExpected_ = 0;
    bool receivingData_ = false;
    std::deque<std::vector<Byte>> inQueue_;
    std::deque<std::vector<Byte>> held_;
    bool inHalted_ = false;
    bool outHalted_ = false;
    std::optional<Fault> armed_;
    int commandsRun_ = 0;
    std::atomic<bool> disconnected_{false};
};
