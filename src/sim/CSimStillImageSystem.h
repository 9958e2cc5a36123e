#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/IStillImageSystem.h"
#include "sim/CSimScanner.h"

// The still-image driver of the simulated scanner: lists every simulated scanner that is on
// the bus, the first with the local name "NORVEL HXD-118 USB" and later ones with " #2", " #3"
// ... appended, and internal names "sim:<state folder>". Its devices decode the pass-through
// records byte for byte (either layout) into simulator exchanges, and lock by taking the
// simulator's advisory lock on its state folder, so a second process is really kept away from
// the same simulated scanner for as long as the first holds it.
class CSimStillImageSystem : public IStillImageSystem {
public:
    // How a device waits between attempts to take the lock; tests pass one that does not sleep.
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    explicit CSimStillImageSystem(std::vector<std::shared_ptr<CSimScanner>> scanners,
                                  Sleep sleep = {});

    std::unique_ptr<IStillImage> CreateInstance() override;

    static std::string LocalName(std::size_t index);
    static std::string InternalName(const CSimScanner& scanner);

private:
    std::vector<std::shared_ptr<CSimScanner>> scanners_;
    Sleep sleep_;
};
