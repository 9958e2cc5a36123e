#pragma once

#include <memory>
#include <vector>

#include "device/IStillImage.h"
#include "sim/CSimStillImageSystem.h"

// The simulator's still-image interface (see CSimStillImageSystem).
class CSimStillImage : public IStillImage {
public:
    CSimStillImage(std::vector<std::shared_ptr<CSimScanner>> scanners,
                   CSimStillImageSystem::Sleep sleep);

    // Scanners off the bus (during a reset) are not listed.
    bool GetDeviceList(std::vector<StiDeviceInformation>& devices) override;
    std::unique_ptr<IStiDevice> CreateDevice(const std::string& internalName) override;

private:
    std::vector<std::shared_ptr<CSimScanner>> scanners_;
    CSimStillImageSystem::Sleep sleep_;
};
