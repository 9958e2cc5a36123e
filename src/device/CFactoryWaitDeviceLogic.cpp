/*
 * Decides whether an arriving device interface may be a wanted scanner by finding vendor and
 * product identifier texts in its name, and checks presence through a caller-supplied callback.
 * Vendor texts are formatted once at construction; product texts are formatted on each arrival.
 * Every arrival name is logged first. Matching ignores case because both the name and the
 * identifier texts are upper-cased.
 */
#include "device/CFactoryWaitDeviceLogic.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Each char goes through unsigned char, so bytes above 127 are valid toupper arguments.
std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string IdText(const char* format, std::uint16_t id) {
    char buffer[16];
    // Example: "Vid_%04x" with 0x1a2b gives "Vid_1a2b", upper-cased to "VID_1A2B".
    std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(id));
    return UpperCase(buffer);
}

}  // namespace

CFactoryWaitDeviceLogic::CFactoryWaitDeviceLogic(std::vector<std::string> deviceNames,
                                                 std::vector<std::uint16_t> productIds,
                                                 PresenceCheck isPresent, Log log,
                                                 std::vector<std::uint16_t> vendorIds)
    : deviceNames_(std::move(deviceNames)),
      productIds_(std::move(productIds)),
      isPresent_(std::move(isPresent)),
      log_(std::move(log)) {
    for (const std::uint16_t vendor : vendorIds) {
        vendorTexts_.push_back(IdText("Vid_%04x", vendor));
    }
}

void CFactoryWaitDeviceLogic::Write(const std::string& line) const {
    if (log_) {
        log_(line);
    }
}

bool CFactoryWaitDeviceLogic::OnArrival(const std::string& interfaceName) {
    Write(interfaceName + "\n");
    // With no product list, every arrival counts as a possible match, and the vendor is not
    // checked.
    if (productIds_.empty()) {
        return true;
    }
    const std::string name = UpperCase(interfaceName);
    const bool ourVendor = std::any_of(
        vendorTexts_.begin(), vendorTexts_.end(),
        [&](const std::string& vendor) { return name.find(vendor) != std::string::npos; });
    if (!ourVendor) {
        return false;
    }
    Write("Vendor is Norvel\n");
    for (const std::uint16_t product : productIds_) {
        // The product text is searched for anywhere in the name; the first listed product found
        // ends the search.
        if (name.find(IdText("Pid_%04x", product)) != std::string::npos) {
            Write("A known device may be connected.\n");
            return true;
        }
    }
    return false;
}

bool CFactoryWaitDeviceLogic::CheckPresent() {
    // False when no presence callback was given.
    return isPresent_ && isPresent_(deviceNames_);
}
