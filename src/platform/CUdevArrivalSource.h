#pragma once

#include <string>
#include <vector>

#include "device/IDeviceArrivalSource.h"

struct udev;
struct udev_monitor;

// Device arrivals from the udev monitor on USB devices and interfaces. Only arrivals that may be
// the scanner are reported (UsbArrivalFilter: the maker's vendor ids, or the still-image
// class), each with a device interface name built from its vendor id, product id and serial
// number (or its system name). Where the monitor cannot be created (no udev, no netlink access), Available()
// is false and nothing is ever reported.
class CUdevArrivalSource : public IDeviceArrivalSource {
public:
    CUdevArrivalSource();
    ~CUdevArrivalSource() override;

    bool Available() const override { return monitor_ != nullptr; }
    std::vector<std::string> TakeArrivals() override;

    // The interface name reported for a device of these ids and instance text.
    static std::string InterfaceName(const std::string& vendorId, const std::string& productId,
                                     const std::string& instance);

private:
    struct udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};
