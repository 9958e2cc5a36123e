/*
 * Lists the attached scanners whose descriptor matches the maker's vendor and product ids and
 * names each one by its bus and port path. CreateDevice lists the devices again, opens the one
 * with that name and hands the handle to CUsbStiDevice::Create. Every device created shares the
 * context, and the context is released only after the last of them is gone.
 */
#include "platform/CUsbStillImage.h"

#include <libusb.h>

#include <algorithm>
#include <array>

#include "device/NorvelUsbIds.h"
#include "platform/CUsbStiDevice.h"

namespace {

constexpr const char* kLocalName = "NORVEL HXD-118 USB";

// A device whose descriptor cannot be read is not counted as a scanner.
bool IsOurScanner(libusb_device* device) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) {
        return false;
    }
    const bool ourVendor = std::find(norvel_usb::kVendorIds.begin(), norvel_usb::kVendorIds.end(),
                                     descriptor.idVendor) != norvel_usb::kVendorIds.end();
    return ourVendor && descriptor.idProduct == norvel_usb::kHxd118ProductId;
}

// The devices libusb lists now, released with the object.
class DeviceList {
public:
    explicit DeviceList(libusb_context* context) {
        // A negative count means listing failed: Devices is then empty, and the destructor frees
        // nothing.
        count_ = libusb_get_device_list(context, &devices_);
    }
    ~DeviceList() {
        if (devices_ != nullptr) {
            // Passing 1 also drops the list's reference on each device.
            libusb_free_device_list(devices_, 1);
        }
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    bool Ok() const { return count_ >= 0; }
    std::span<libusb_device*> Devices() const {
        return Ok() ? std::span<libusb_device*>(devices_, static_cast<std::size_t>(count_))
                    : std::span<libusb_device*>();
    }

private:
    libusb_device** devices_ = nullptr;
    ssize_t count_ = -1;
};

}  // namespace

CUsbStillImage::CUsbStillImage(libusb_context* context, std::chrono::milliseconds transferTimeout)
    : context_(context, [](libusb_context* c) { libusb_exit(c); }),
      transferTimeout_(transferTimeout) {}

CUsbStillImage::~CUsbStillImage() = default;

std::string CUsbStillImage::InternalName(libusb_device* device) {
    std::array<std::uint8_t, 8> ports{};
    // For example, bus 2 with ports 1 and 4 gives "usb:2-1.4".
    const int depth = libusb_get_port_numbers(device, ports.data(), ports.size());
    if (depth < 0) {
        return {};
    }
    std::string name = "usb:" + std::to_string(libusb_get_bus_number(device)) + "-";
    for (int i = 0; i < depth; ++i) {
        if (i > 0) {
            name += '.';
        }
        name += std::to_string(ports[i]);
    }
    return name;
}

bool CUsbStillImage::GetDeviceList(std::vector<StiDeviceInformation>& devices) {
    DeviceList list(context_.get());
    // When listing fails, false is returned and the caller's vector is left as it was.
    if (!list.Ok()) {
        return false;
    }
    devices.clear();
    for (libusb_device* device : list.Devices()) {
        if (!IsOurScanner(device)) {
            continue;
        }
        const std::string internalName = InternalName(device);
        // A scanner without a readable port path is left out of the list.
        if (!internalName.empty()) {
            // Built by appending: GCC 12 misreads a chain of + on a temporary string as
            // writing past it (-Warray-bounds) once the call is inlined into a larger unit.
            std::string shownName = kLocalName;
            shownName.append(" (").append(internalName).append(")");
            devices.push_back({internalName, shownName});
        }
    }
    return true;
}

std::unique_ptr<IStiDevice> CUsbStillImage::CreateDevice(const std::string& internalName) {
    DeviceList list(context_.get());
    for (libusb_device* device : list.Devices()) {
        if (!IsOurScanner(device) || InternalName(device) != internalName) {
            continue;
        }
        libusb_device_handle* handle = nullptr;
        if (libusb_open(device, &handle) != LIBUSB_SUCCESS) {
            return nullptr;
        }
        return CUsbStiDevice::Create(context_, handle, transferTimeout_);
    }
    return nullptr;
}
