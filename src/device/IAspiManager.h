#pragma once

#include <cstdint>

#include "base/CMsgBuffer.h"

// An ASPI manager: carries request blocks (AspiRequestBlock.h) to host adapters and their
// targets. Obtaining one stands for loading the manager library; releasing it, for unloading.
class IAspiManager {
public:
    virtual ~IAspiManager() = default;

    // Bits 8..15: status (1 = completed); bits 0..7: the number of host adapters.
    virtual std::uint32_t GetASPI32SupportInfo() = 0;
    // Carries out the request block whose command code is its first byte (execute command:
    // 80 bytes; host adapter inquiry: 60; bus rescan: 8) and writes its status fields. Returns
    // 0 when completion will be signalled later through the block's event (an execute request
    // with the event flag), any other value when the request has already finished.
    virtual std::uint32_t SendASPI32Command(Byte* requestBlock) = 0;

protected:
    IAspiManager() = default;
    IAspiManager(const IAspiManager&) = delete;
    IAspiManager& operator=(const IAspiManager&) = delete;
};
