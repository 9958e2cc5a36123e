/*
 * Opens a new libusb context for each instance and gives its ownership to CUsbStillImage, or
 * returns nullptr when initialisation fails.
 */
#include "platform/CUsbStillImageSystem.h"

#include <libusb.h>

#include "platform/CUsbStillImage.h"

std::unique_ptr<IStillImage> CUsbStillImageSystem::CreateInstance() {
    libusb_context* context = nullptr;
    if (libusb_init(&context) != LIBUSB_SUCCESS) {
        return nullptr;
    }
    return std::make_unique<CUsbStillImage>(context, transferTimeout_);
}
