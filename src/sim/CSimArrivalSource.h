#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/IDeviceArrivalSource.h"
#include "sim/CSimScanner.h"

// Arrivals on the simulated bus: every time the simulated scanner comes back (after a reset, a
// switch into or out of its boot program, a configured disconnect) it is reported with the
// maker's vendor id and the model's product id in its interface name.
class CSimArrivalSource : public IDeviceArrivalSource {
public:
    explicit CSimArrivalSource(std::shared_ptr<CSimScanner> scanner);
    ~CSimArrivalSource() override;

    bool Available() const override { return true; }
    std::vector<std::string> TakeArrivals() override;

    static std::string InterfaceName();

private:
    std::shared_ptr<CSimScanner> scanner_;
    int listener_;
    std::mutex mutex_;
    std::vector<std::string> arrivals_;
};
