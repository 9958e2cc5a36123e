#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "device/IStiDevice.h"
#include "device/StiRecord.h"

struct libusb_context;
struct libusb_device_handle;

// One scanner on USB. Locking claims its first interface (detaching a kernel driver if one is
// bound), so a second process cannot use the scanner until it is unlocked.
//
// A pass-through (control code 1) travels on the interface's bulk endpoints:
//   1. OUT: the 24-byte command header of the 64-bit-system record (direction, command block,
//      block length, 0, data length);
//   2. OUT: the outgoing data (data out only);
//   3. IN:  the incoming data, up to the data length (data in only; a short packet ends it);
//   4. IN:  a 4-byte little-endian status word, 1 when the command completed without error.
// When a phase fails (a stalled endpoint, a time-out, a short status), the command in progress
// is abandoned: both bulk endpoints get a clear-halt request, which also tells the scanner to
// drop what it still had to send, so the next command does not read this one's late answer.
// Control codes 2, 3 and 8001h are vendor control requests (request 1, value = the code,
// 4 bytes little-endian; IN for 2 and 8001h, OUT for 3).
class CUsbStiDevice : public IStiDevice {
public:
    static constexpr std::uint8_t kControlRequest = 1;
    static constexpr std::chrono::milliseconds kTransferTimeout{120000};

    // The device on an opened handle (taken over); nullptr when the handle has no bulk pair.
    // transferTimeout bounds each transfer of a command.
    static std::unique_ptr<CUsbStiDevice> Create(
        std::shared_ptr<libusb_context> context, libusb_device_handle* handle,
        std::chrono::milliseconds transferTimeout = kTransferTimeout);
    ~CUsbStiDevice() override;

    bool LockDevice(std::chrono::milliseconds timeout) override;
    bool UnLockDevice() override;
    bool Escape(std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                std::uint32_t outSize, std::uint32_t* returned) override;

private:
    CUsbStiDevice(std::shared_ptr<libusb_context> context, libusb_device_handle* handle,
                  std::uint8_t bulkIn, std::uint8_t bulkOut,
                  std::chrono::milliseconds transferTimeout);
    bool Run(const sti_record::PassThroughCall& call);
    // The status word's verdict; nullopt when a phase failed and the sides are out of step.
    std::optional<bool> RunPhases(const sti_record::PassThroughCall& call);
    bool Bulk(std::uint8_t endpoint, Byte* data, int length, int* transferred);
    // Brings both sides back to the start of a command after a failed phase.
    void Resynchronise();
    unsigned TimeoutMs() const;

    std::shared_ptr<libusb_context> context_;
    libusb_device_handle* handle_;
    std::uint8_t bulkIn_;
    std::uint8_t bulkOut_;
    std::chrono::milliseconds transferTimeout_;
    bool claimed_ = false;
};
