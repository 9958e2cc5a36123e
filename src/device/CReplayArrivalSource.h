#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/CReplayTrace.h"
#include "device/IDeviceArrivalSource.h"

// Arrivals of a replayed scanner: the recorded run tried to open the device again because it
// arrived, so the replayed device arrives whenever it went away and the trace opens it next.
class CReplayArrivalSource : public IDeviceArrivalSource {
public:
    explicit CReplayArrivalSource(std::shared_ptr<CReplayTrace> trace);

    bool Available() const override { return true; }
    std::vector<std::string> TakeArrivals() override;

    static std::string InterfaceName();

private:
    std::shared_ptr<CReplayTrace> trace_;
};
