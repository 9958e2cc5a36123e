#pragma once

#include <array>
#include <cstdint>

// The maker's USB vendor ids and the model's product id. Device arrivals are recognised by
// them, and the USB still-image system lists only devices that carry them.
namespace norvel_usb {

constexpr std::array<std::uint16_t, 2> kVendorIds{0x2E6A, 0x2E6B};
constexpr std::uint16_t kHxd118ProductId = 0x0118;

// Device-interface class of image devices; arrival names end with it.
constexpr const char* kImageInterfaceClass = "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";

}  // namespace norvel_usb
