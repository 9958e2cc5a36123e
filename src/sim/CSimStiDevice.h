#pragma once

#include <chrono>
#include <memory>

#include "device/IStiDevice.h"
#include "device/StiRecord.h"
#include "sim/CSimScanner.h"
#include "sim/CSimStillImageSystem.h"

// One simulated scanner as a still-image device. The pass-through (code 1) becomes one
// simulator exchange; the command succeeds when the scanner is on the bus and answered
// without CHECK CONDITION. Code 2 reports 1 (the driver takes the option) and code 3 accepts
// it; code 8001h reports the scanner's 32-bit sensor state.
class CSimStiDevice : public IStiDevice {
public:
    static constexpr std::chrono::milliseconds kLockRetry{50};
    static constexpr std::uint32_t kOptionValue = 1;

    CSimStiDevice(std::shared_ptr<CSimScanner> scanner, CSimStillImageSystem::Sleep sleep);
    ~CSimStiDevice() override;

    // Takes the scanner's state-folder lock, trying again every kLockRetry until timeout, or
    // until one holder has kept it for the scanner's LockWait.
    bool LockDevice(std::chrono::milliseconds timeout) override;
    bool UnLockDevice() override;
    bool Escape(std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                std::uint32_t outSize, std::uint32_t* returned) override;

private:
    bool Run(const sti_record::PassThroughCall& call);

    std::shared_ptr<CSimScanner> scanner_;
    CSimStillImageSystem::Sleep sleep_;
    bool locked_ = false;
};
