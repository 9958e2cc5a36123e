#pragma once

#include <memory>

#include "device/IAspiManager.h"
#include "sim/CSimScanner.h"

// The ASPI manager of the simulated bus: the simulated scanner answers at one configurable
// host adapter and target (LUN 0); the manager reports host adapters 0 up to the scanner's.
// Every other position answers "no device". A command while the scanner is off the bus ends
// with a selection time-out of the host adapter; a CHECK CONDITION ends with status 4 and the
// scanner's sense in the block's sense area.
class CSimAspiManager : public IAspiManager {
public:
    CSimAspiManager(std::shared_ptr<CSimScanner> scanner, int hostAdapter = 0, int target = 0);

    std::uint32_t GetASPI32SupportInfo() override;
    std::uint32_t SendASPI32Command(Byte* requestBlock) override;

private:
    void Execute(Byte* block);

    std::shared_ptr<CSimScanner> scanner_;
    int hostAdapter_;
    int target_;
};
