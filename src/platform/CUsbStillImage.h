#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "device/IStillImage.h"

struct libusb_context;
struct libusb_device;

// The USB still-image interface: one libusb context, released with the interface.
class CUsbStillImage : public IStillImage {
public:
    // Takes ownership of the context. Its devices bound each transfer by transferTimeout.
    CUsbStillImage(libusb_context* context, std::chrono::milliseconds transferTimeout);
    ~CUsbStillImage() override;

    bool GetDeviceList(std::vector<StiDeviceInformation>& devices) override;
    std::unique_ptr<IStiDevice> CreateDevice(const std::string& internalName) override;

    // "usb:<bus>-<port>.<port>..." for a device; empty when the path cannot be read.
    static std::string InternalName(libusb_device* device);

private:
    std::shared_ptr<libusb_context> context_;
    std::chrono::milliseconds transferTimeout_;
};
