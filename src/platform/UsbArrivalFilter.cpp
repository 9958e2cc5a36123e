/*
 * Decides from sysfs hex text whether a USB arrival is reported: HexNumber parses the vendor and
 * class fields, IsNorvel matches the vendor against norvel_usb::kVendorIds, and ReportUsbArrival
 * combines them by event kind.
 */
#include "platform/UsbArrivalFilter.h"

#include <cstdint>

#include "device/NorvelUsbIds.h"

namespace {

constexpr unsigned kStillImageClass = 0x06;

// Hexadecimal text as sysfs writes it ("04b8", "06"); nullopt-like -1 when it is not.
long HexNumber(std::string_view text) {
    // At most four digits, so a value always fits 16 bits: "04b8" gives 0x04b8, while "" or "0x06"
    // give -1.
    if (text.empty() || text.size() > 4) {
        return -1;
    }
    long value = 0;
    for (const char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

bool IsNorvel(std::string_view vendorId) {
    const long vendor = HexNumber(vendorId);
    for (const std::uint16_t id : norvel_usb::kVendorIds) {
        // An unparsed vendor is -1, which equals no uint16_t id, so an unknown vendor never counts
        // as the maker's.
        if (vendor == id) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool ReportUsbArrival(const UsbArrival& arrival) {
    if (arrival.isInterface) {
        // An image interface of the maker's own device is rejected here, because its device event
        // already reported it.
        return HexNumber(arrival.interfaceClass) == kStillImageClass && !IsNorvel(arrival.vendorId);
    }
    return IsNorvel(arrival.vendorId) || HexNumber(arrival.deviceClass) == kStillImageClass;
}
