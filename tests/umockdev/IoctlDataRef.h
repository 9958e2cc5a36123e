#pragma once

#include <umockdev.h>

// Owns one reference of a resolved ioctl argument (umockdev_ioctl_data_resolve hands one out).
struct IoctlDataRef {
    explicit IoctlDataRef(UMockdevIoctlData* data = nullptr) : data(data) {}
    ~IoctlDataRef() {
        if (data != nullptr) {
            g_object_unref(data);
        }
    }
    IoctlDataRef(const IoctlDataRef&) = delete;
    IoctlDataRef& operator=(const IoctlDataRef&) = delete;

    UMockdevIoctlData* data;
};
