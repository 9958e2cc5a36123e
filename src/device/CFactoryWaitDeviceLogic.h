#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device/NorvelUsbIds.h"

// The presence check behind the factory's "attach the next scanner" window. Nothing happens
// until a device arrives (a scanner already attached when the wait begins is not noticed). An
// arrival is logged; without a product-id list every arrival asks for the presence check; with
// one, only an arrival whose interface name carries one of the maker's vendor ids and one of
// the listed product ids does. Names are compared upper-cased, so "vid_2e6a" matches too.
class CFactoryWaitDeviceLogic {
public:
    // The log writer; lines carry their own line ends.
    using Log = std::function<void(const std::string& line)>;
    // Asks the scanner object whether a device of these names is present now.
    using PresenceCheck = std::function<bool(const std::vector<std::string>& deviceNames)>;

    CFactoryWaitDeviceLogic(std::vector<std::string> deviceNames,
                            std::vector<std::uint16_t> productIds, PresenceCheck isPresent,
                            Log log = {},
                            std::vector<std::uint16_t> vendorIds = {norvel_usb::kVendorIds.begin(),
                                                                    norvel_usb::kVendorIds.end()});

    // A device interface arrived: true when the presence check should follow.
    bool OnArrival(const std::string& interfaceName);
    // The presence check: true when a wanted scanner is present (the wait ends with result 1).
    bool CheckPresent();

    const std::vector<std::string>& DeviceNames() const { return deviceNames_; }

private:
    void Write(const std::string& line) const;

    std::vector<std::string> deviceNames_;
    std::vector<std::uint16_t> productIds_;
    PresenceCheck isPresent_;
    Log log_;
    std::vector<std::string> vendorTexts_;
};
