#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The maker's USB vendor ids and the model's product id. Device arrivals are recognised by
// them, and the USB still-image system lists only devices that carry them.
namespace norvel_usb {

constexpr std::array<std::uint16_t, 2> kVendorIds{0x2E6A, 0x2E6B};
constexpr std::uint16_t kHxd118ProductId = 0x0118;

// Device-interface class of image devices; arrival names end with it.
constexpr const char* kImageInterfaceClass = "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";

// The device interface name an arrival carries: \\?\USB#VID_vvvv&PID_pppp#instance#{class},
// with the ids as four hexadecimal digits.
inline std::string InterfaceName(std::string_view vendorHex, std::string_view productHex,
                                 std::string_view instance) {
    std::string name = "\\\\?\\USB#VID_";
    name.append(vendorHex).append("&PID_").append(productHex).append("#").append(instance);
    return name.append("#").append(kImageInterfaceClass);
}

}  // namespace norvel_usb
