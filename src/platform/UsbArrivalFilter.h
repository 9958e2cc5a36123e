#pragma once

#include <string_view>

// Which USB arrivals may be the scanner coming back: a device of the maker's vendor ids, or
// any device or interface of the still-image class (06h). A memory stick or a mouse plugged
// in while the tool waits for a reset is not one and must not trigger a connect attempt.
struct UsbArrival {
    bool isInterface = false;         // a usb_interface event (else a usb_device event)
    std::string_view vendorId;        // idVendor of the device (hex text), empty when unknown
    std::string_view deviceClass;     // bDeviceClass of a device (hex text)
    std::string_view interfaceClass;  // bInterfaceClass of an interface (hex text)
};

// True when the arrival is reported. A device of the maker is reported by its device event
// only, so that its image interface does not report it a second time.
bool ReportUsbArrival(const UsbArrival& arrival);
