/*
 * Watches udev's netlink events for USB devices and interfaces and turns each added one whose ids
 * ReportUsbArrival accepts into an interface name. When setup fails, monitor_ stays null and
 * TakeArrivals returns nothing; udev_ may still be held and is released in the destructor.
 */
#include "platform/CUdevArrivalSource.h"

#include <libudev.h>

#include <cstring>

#include "device/NorvelUsbIds.h"
#include "platform/UsbArrivalFilter.h"

CUdevArrivalSource::CUdevArrivalSource() {
    udev_ = udev_new();
    if (udev_ == nullptr) {
        return;
    }
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    // Only usb events of devtype usb_device or usb_interface pass; any setup failure releases the
    // monitor so that TakeArrivals sees none.
    if (monitor_ == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_interface") < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        if (monitor_ != nullptr) {
            udev_monitor_unref(monitor_);
            monitor_ = nullptr;
        }
    }
}

CUdevArrivalSource::~CUdevArrivalSource() {
    if (monitor_ != nullptr) {
        udev_monitor_unref(monitor_);
    }
    if (udev_ != nullptr) {
        udev_unref(udev_);
    }
}

std::string CUdevArrivalSource::InterfaceName(const std::string& vendorId,
                                              const std::string& productId,
                                              const std::string& instance) {
    return norvel_usb::InterfaceName(vendorId, productId, instance);
}

std::vector<std::string> CUdevArrivalSource::TakeArrivals() {
    std::vector<std::string> names;
    if (monitor_ == nullptr) {
        return names;
    }
    // The monitor's socket does not block: this drains what is pending and returns.
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(device);
        if (action != nullptr && std::strcmp(action, "add") == 0) {
            // An interface event carries the ids of the device it belongs to.
            const char* devtype = udev_device_get_devtype(device);
            const bool isInterface =
                devtype != nullptr && std::strcmp(devtype, "usb_interface") == 0;
            // The parent belongs to device and is freed with it, so only device is unreferenced;
            // it is null when no usb_device parent exists, which the attribute lambda guards
            // against.
            udev_device* usbDevice = isInterface ? udev_device_get_parent_with_subsystem_devtype(
                                                       device, "usb", "usb_device")
                                                 : device;
            const auto attribute = [](udev_device* from, const char* name) -> const char* {
                return from != nullptr ? udev_device_get_sysattr_value(from, name) : nullptr;
            };
            const char* vendor = attribute(usbDevice, "idVendor");
            const char* product = attribute(usbDevice, "idProduct");
            const char* serial = attribute(usbDevice, "serial");
            const char* sysname =
                usbDevice != nullptr ? udev_device_get_sysname(usbDevice) : nullptr;
            const char* deviceClass = attribute(usbDevice, "bDeviceClass");
            const char* interfaceClass =
                isInterface ? attribute(device, "bInterfaceClass") : nullptr;
            // Missing attributes become empty strings for the filter.
            const UsbArrival arrival{isInterface, vendor != nullptr ? vendor : "",
                                     deviceClass != nullptr ? deviceClass : "",
                                     interfaceClass != nullptr ? interfaceClass : ""};
            // Both ids are required; the instance is the serial, else the device's sysname, else
            // empty.
            if (vendor != nullptr && product != nullptr && ReportUsbArrival(arrival)) {
                names.push_back(InterfaceName(vendor, product,
                                              serial != nullptr    ? serial
                                              : sysname != nullptr ? sysname
                                                                   : ""));
            }
        }
        // Every received event is released, including those that are not "add".
        udev_device_unref(device);
    }
    return names;
}
