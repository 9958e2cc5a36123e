#pragma once

#include <string>
#include <vector>

// Where device arrivals come from: the system's USB hot-plug events, or the simulated bus.
// Each arrival is a device interface name in the form
//   \\?\USB#VID_vvvv&PID_pppp#<instance>#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}
// so that whoever waits can tell the maker and the model from the name.
class IDeviceArrivalSource {
public:
    virtual ~IDeviceArrivalSource() = default;

    // False when the system cannot report arrivals at all; waiters then fall back to timing.
    virtual bool Available() const = 0;
    // The interface names of devices that arrived since the last call, oldest first; never
    // blocks.
    virtual std::vector<std::string> TakeArrivals() = 0;

protected:
    IDeviceArrivalSource() = default;
    IDeviceArrivalSource(const IDeviceArrivalSource&) = delete;
    IDeviceArrivalSource& operator=(const IDeviceArrivalSource&) = delete;
};
