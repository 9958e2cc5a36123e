#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/IStiDevice.h"
#include "device/StiDeviceInformation.h"

// The still-image interface of one system: lists the devices it can reach and creates one of
// them. Created, called and destroyed only on the still-image worker thread.
class IStillImage {
public:
    virtual ~IStillImage() = default;

    // Fills devices with every device the system lists now; false when listing failed.
    virtual bool GetDeviceList(std::vector<StiDeviceInformation>& devices) = 0;
    // The device of that internal name, opened for status and data; nullptr on failure.
    virtual std::unique_ptr<IStiDevice> CreateDevice(const std::string& internalName) = 0;

protected:
    IStillImage() = default;
    IStillImage(const IStillImage&) = delete;
    IStillImage& operator=(const IStillImage&) = delete;
};
