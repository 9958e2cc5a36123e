#pragma once

#include <chrono>
#include <memory>

#include "device/IStillImageSystem.h"
#include "platform/CUsbStiDevice.h"

// The still-image system over USB (libusb). It lists the attached scanners that carry the
// maker's vendor id and the model's product id, each with a local name beginning with
// "NORVEL HXD-118 USB" and an internal name "usb:<bus>-<port path>". On a machine without
// such a scanner the list is simply empty; where USB cannot be used at all (no USB access),
// no interface is created and the still-image transport's open fails quietly.
//
// The device speaks a small bulk protocol on its first interface (see CUsbStiDevice).
class CUsbStillImageSystem : public IStillImageSystem {
public:
    // transferTimeout bounds each USB transfer of a command (tests shorten it).
    explicit CUsbStillImageSystem(
        std::chrono::milliseconds transferTimeout = CUsbStiDevice::kTransferTimeout)
        : transferTimeout_(transferTimeout) {}

    std::unique_ptr<IStillImage> CreateInstance() override;

private:
    std::chrono::milliseconds transferTimeout_;
};
