/*
 * Finds HXD-118 scanners that are attached but refused to this user, and words the message about
 * them. Inaccessible appends the sorted SCSI generic nodes after the USB places, which come in
 * libusb's enumeration order. A USB device is matched by its descriptor ids and counted only when
 * libusb_open fails with LIBUSB_ERROR_ACCESS. A SCSI node is matched by the vendor and model sysfs
 * gives its device and counted only when open fails with EACCES or EPERM. Explanation fills a
 * template chosen by whether the udev rules file exists.
 */
#include "platform/CScannerAccessProbe.h"

#include <fcntl.h>
#include <libusb.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/Translate.h"
#include "device/NorvelUsbIds.h"
#include "platform/SysfsReading.h"

namespace {

// Replaces only the first occurrence of mark; text without the mark comes back unchanged.
std::string Replaced(std::string text, const std::string& mark, const std::string& value) {
    if (const auto at = text.find(mark); at != std::string::npos) {
        text.replace(at, mark.size(), value);
    }
    return text;
}

}  // namespace

std::vector<std::string> CScannerAccessProbe::Inaccessible(bool usb, bool scsiGeneric) const {
    std::vector<std::string> found;
    if (usb) {
        found = InaccessibleUsb();
    }
    if (scsiGeneric) {
        for (auto& node : InaccessibleScsiGeneric()) {
            found.push_back(std::move(node));
        }
    }
    return found;
}

std::vector<std::string> CScannerAccessProbe::InaccessibleUsb() const {
    std::vector<std::string> found;
    libusb_context* context = nullptr;
    // Each call has its own libusb context, ended before returning; when libusb cannot start, no
    // scanner is reported.
    if (libusb_init(&context) != LIBUSB_SUCCESS) {
        return found;
    }
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(context, &devices);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device* device = devices[i];
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS ||
            descriptor.idProduct != norvel_usb::kHxd118ProductId ||
            std::find(norvel_usb::kVendorIds.begin(), norvel_usb::kVendorIds.end(),
                      descriptor.idVendor) == norvel_usb::kVendorIds.end()) {
            continue;
        }
        libusb_device_handle* handle = nullptr;
        // Opening is the test itself: a handle that opens is closed at once, and a failure other
        // than access (busy, gone) is not reported.
        const int opened = libusb_open(device, &handle);
        if (opened == LIBUSB_SUCCESS) {
            libusb_close(handle);
        } else if (opened == LIBUSB_ERROR_ACCESS) {
            // Bus 1 with port chain {4} gives "USB 1-4"; bus 2 with ports {1, 3} gives "USB
            // 2-1.3".
            std::string place = "USB " + std::to_string(libusb_get_bus_number(device)) + "-";
            std::array<std::uint8_t, 8> ports{};
            // A negative result (an error, such as a chain longer than the 8 slots) leaves the
            // loop empty.
            const int depth = libusb_get_port_numbers(device, ports.data(), ports.size());
            for (int p = 0; p < depth; ++p) {
                place += (p > 0 ? "." : "") + std::to_string(ports[p]);
            }
            found.push_back(place);
        }
    }
    // A negative count means no list was made; the 1 also drops the list's reference on each
    // device.
    if (count >= 0) {
        libusb_free_device_list(devices, 1);
    }
    libusb_exit(context);
    return found;
}

std::vector<std::string> CScannerAccessProbe::InaccessibleScsiGeneric() const {
    std::vector<std::string> found;
    std::error_code error;
    const auto classFolder = places_.sysfs / "class" / "scsi_generic";
    // A missing class folder sets error and yields an empty loop instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(classFolder, error)) {
        const std::string name = entry.path().filename().string();
        // Only a name in the kernel's sg form goes on to become part of a path under dev.
        if (!IsScsiGenericName(name)) {
            continue;
        }
        // Whose node it is comes from sysfs, which anyone may read; the node itself is
        // what the user may not open.
        const auto device = entry.path() / "device";
        if (SysfsAttribute(device / "vendor") != "NORVEL" ||
            SysfsAttribute(device / "model").rfind("HXD-118", 0) != 0) {
            continue;
        }
        const auto node = places_.dev / name;
        // O_NONBLOCK keeps the open from waiting on the device, and a node that opens is closed at
        // once.
        const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        } else if (errno == EACCES || errno == EPERM) {
            found.push_back(node.string());
        }
    }
    // Sorted as strings, so /dev/sg10 comes before /dev/sg2.
    std::sort(found.begin(), found.end());
    return found;
}

const char* CScannerAccessProbe::ExplanationTemplate(bool rulesInstalled) {
    // Returns the template with %1 and %2 still unfilled; Explanation fills them.
    return rulesInstalled
               ? Translatable(
                     "A scanner is attached, but this user may not open it (%1). The udev "
                     "rules file %2 gives it to the user logged in at this computer: unplug "
                     "the scanner and plug it in again; a remote login gets no access.")
               : Translatable(
                     "A scanner is attached, but this user may not open it (%1). The udev "
                     "rules file %2, which gives it to the user logged in at this computer, "
                     "is not installed: install it (the hxd118tool package does), then "
                     "unplug the scanner and plug it in again.");
}

std::string CScannerAccessProbe::Explanation(const std::vector<std::string>& places,
                                             const std::filesystem::path& rulesFile) {
    if (places.empty()) {
        return {};
    }
    std::string joined;
    for (const auto& place : places) {
        // Places "USB 1-4" and "/dev/sg2" join as "USB 1-4, /dev/sg2".
        joined += (joined.empty() ? "" : ", ") + place;
    }
    std::error_code error;
    // An error while checking, such as a folder that cannot be searched, counts as not installed
    // and throws nothing.
    const bool installed = std::filesystem::exists(rulesFile, error);
    return Replaced(Replaced(ExplanationTemplate(installed), "%1", joined), "%2",
                    rulesFile.string());
}
