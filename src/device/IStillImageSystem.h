#pragma once

#include <memory>

#include "device/IStillImage.h"

// A still-image system the tool can use (USB on Linux, or the simulated scanner's driver).
// The transport asks it for an interface on the worker thread; one system is shared by every
// transport of the process that uses it.
class IStillImageSystem {
public:
    virtual ~IStillImageSystem() = default;

    // A new interface to the system; nullptr when the system is not available.
    virtual std::unique_ptr<IStillImage> CreateInstance() = 0;

protected:
    IStillImageSystem() = default;
    IStillImageSystem(const IStillImageSystem&) = delete;
    IStillImageSystem& operator=(const IStillImageSystem&) = delete;
};
