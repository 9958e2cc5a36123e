#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/CMsgBuffer.h"

// The standard USB control requests every device answers on endpoint 0, as the scanner's
// USB controller answers them: GET_STATUS, GET_DESCRIPTOR (device, configuration, device
// qualifier, strings in US English), GET_CONFIGURATION and GET_INTERFACE, and the feature
// halt cleared through CLEAR_FEATURE. What it does not know it stalls, as a device must (a request
// error).
//
// The descriptors are the ones the testbed also writes to sysfs, so that what a client reads
// through the kernel's cache and what it asks the device agree.
class CUsbStandardRequests {
public:
    struct Identity {
        std::uint16_t vendorId = 0x2E6A;
        std::uint16_t productId = 0x0118;
        std::string manufacturer = "NORVEL";
        std::string product = "HXD-118";
        std::string serial;  // empty: the device has no serial number string
    };

    explicit CUsbStandardRequests(Identity identity);

    const Identity& Ids() const { return identity_; }
    // The device descriptor followed by the configuration with its interface and endpoints,
    // as sysfs shows them in "descriptors".
    std::vector<Byte> SysfsDescriptors() const;

    // The answer to a device-to-host standard request (at most `wanted` bytes); nullopt when
    // the device stalls it.
    std::optional<std::vector<Byte>> In(std::uint8_t requestType, std::uint8_t request,
                                        std::uint16_t value, std::uint16_t index,
                                        std::uint16_t wanted) const;
    // A host-to-device standard request without data; false when the device stalls it. A
    // CLEAR_FEATURE(ENDPOINT_HALT) reports its endpoint in clearedEndpoint.
    bool Out(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
             std::uint16_t index, std::optional<std::uint8_t>& clearedEndpoint) const;

    static constexpr std::uint8_t kBulkIn = 0x81;
    static constexpr std::uint8_t kBulkOut = 0x02;

private:
    std::vector<Byte> DeviceDescriptor() const;
    std::vector<Byte> ConfigurationDescriptor() const;
    static std::vector<Byte> StringDescriptor(const std::string& text);

    Identity identity_;
};
