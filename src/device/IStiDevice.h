#pragma once

#include <chrono>
#include <cstdint>

// One opened still-image device. Every call happens on the still-image worker thread (see
// CStiWorker), so an implementation needs no lock of its own for the calls themselves.
class IStiDevice {
public:
    virtual ~IStiDevice() = default;

    // Takes the device for this process, waiting up to timeout while another holder has it.
    // Returns false when the time ran out or the device cannot be locked.
    virtual bool LockDevice(std::chrono::milliseconds timeout) = 0;
    virtual bool UnLockDevice() = 0;

    // The driver's control function. What the buffers mean depends on the code: code 1 is
    // the pass-through of a command block (records in StiRecord.h); codes 2, 3 and 8001h
    // carry one 32-bit value. Returns false when the driver refused the call; returned (when
    // not null) receives the number of bytes written to out.
    virtual bool Escape(std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                        std::uint32_t outSize, std::uint32_t* returned) = 0;

protected:
    IStiDevice() = default;
    IStiDevice(const IStiDevice&) = delete;
    IStiDevice& operator=(const IStiDevice&) = delete;
};
