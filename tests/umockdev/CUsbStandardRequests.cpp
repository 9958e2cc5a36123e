/*
 * Builds the scanner's standard USB descriptors from its Identity and answers standard control
 * requests with them. In dispatches on request code and recipient. It returns each descriptor cut
 * to the host's wLength, or nullopt for everything the device stalls. Out accepts only clearing an
 * endpoint halt. SysfsDescriptors joins the same device and configuration descriptors, so the
 * bytes in sysfs and those the device returns come from one place.
 */
#include "CUsbStandardRequests.h"

#include <algorithm>

namespace {

// Standard request codes (bRequest) as the USB 2.0 specification numbers them.
constexpr std::uint8_t kGetStatus = 0x00;
constexpr std::uint8_t kClearFeature = 0x01;
constexpr std::uint8_t kGetDescriptor = 0x06;
constexpr std::uint8_t kGetConfiguration = 0x08;
constexpr std::uint8_t kGetInterface = 0x0A;

// Recipient values in the low five bits of bmRequestType.
constexpr std::uint8_t kToDevice = 0x00;
constexpr std::uint8_t kToInterface = 0x01;
constexpr std::uint8_t kToEndpoint = 0x02;
constexpr std::uint8_t kRecipientMask = 0x1F;

// Descriptor types, carried in the high byte of wValue for GET_DESCRIPTOR.
constexpr std::uint8_t kDeviceType = 1;
constexpr std::uint8_t kConfigurationType = 2;
constexpr std::uint8_t kStringType = 3;
constexpr std::uint8_t kQualifierType = 6;

// String indexes the device descriptor points at; the serial index is used only when a serial
// exists.
constexpr std::uint8_t kManufacturerIndex = 1;
constexpr std::uint8_t kProductIndex = 2;
constexpr std::uint8_t kSerialIndex = 3;
constexpr std::uint16_t kUsEnglish = 0x0409;
// Feature selector ENDPOINT_HALT for CLEAR_FEATURE.
constexpr std::uint16_t kEndpointHalt = 0;

// Self-powered (bmAttributes C0h), no remote wakeup.
constexpr std::uint8_t kSelfPowered = 0x01;

// Appends a 16-bit value low byte first, the byte order USB descriptors use.
void Put16(std::vector<Byte>& out, std::uint16_t value) {
    out.push_back(static_cast<Byte>(value & 0xFF));
    out.push_back(static_cast<Byte>(value >> 8));
}

// Shortens an answer to wLength but never pads it: asking 8 bytes of the 18-byte device descriptor
// gives the first 8, asking 255 gives all 18.
std::vector<Byte> Cut(std::vector<Byte> bytes, std::uint16_t wanted) {
    bytes.resize(std::min<std::size_t>(bytes.size(), wanted));
    return bytes;
}

// Endpoint 0 and the two bulk endpoints are the only ones; the whole wIndex is compared, so any
// other bits make the endpoint unknown.
bool KnownEndpoint(std::uint16_t index) {
    return index == 0 || index == CUsbStandardRequests::kBulkIn ||
           index == CUsbStandardRequests::kBulkOut;
}

}  // namespace

CUsbStandardRequests::CUsbStandardRequests(Identity identity) : identity_(std::move(identity)) {}

std::vector<Byte> CUsbStandardRequests::DeviceDescriptor() const {
    // USB 2.0, class in the interface (vendor-specific), 64-byte control packets, release
    // 1.00, one configuration.
    std::vector<Byte> d = {18, kDeviceType};
    Put16(d, 0x0200);
    d.insert(d.end(), {0xFF, 0x00, 0x00, 64});
    Put16(d, identity_.vendorId);
    Put16(d, identity_.productId);
    Put16(d, 0x0100);
    // The serial string index is 0 when there is no serial, so the host has no serial string to
    // ask for.
    d.insert(d.end(), {kManufacturerIndex, kProductIndex,
                       static_cast<Byte>(identity_.serial.empty() ? 0 : kSerialIndex), 1});
    return d;
}

std::vector<Byte> CUsbStandardRequests::ConfigurationDescriptor() const {
    // One configuration, self-powered, 100 mA; one vendor-specific interface with bulk IN 81h
    // and bulk OUT 02h of 512 bytes.
    return {9,       kConfigurationType,
            32,      0,
            1,       1,
            0,       0xC0,
            50,      9,
            4,       0,
            0,       2,
            0xFF,    0,
            0,       0,
            7,       5,
            kBulkIn, 0x02,
            0x00,    0x02,
            0,       7,
            5,       kBulkOut,
            0x02,    0x00,
            0x02,    0};
}

std::vector<Byte> CUsbStandardRequests::StringDescriptor(const std::string& text) {
    // bLength counts the 2-byte header plus two bytes per character, e.g. "ABC" gives 8. Each byte
    // becomes one 16-bit unit with a zero high byte.
    std::vector<Byte> d = {static_cast<Byte>(2 + 2 * text.size()), kStringType};
    for (const char c : text) {
        Put16(d, static_cast<unsigned char>(c));
    }
    return d;
}

std::vector<Byte> CUsbStandardRequests::SysfsDescriptors() const {
    std::vector<Byte> all = DeviceDescriptor();
    const std::vector<Byte> configuration = ConfigurationDescriptor();
    all.insert(all.end(), configuration.begin(), configuration.end());
    return all;
}

std::optional<std::vector<Byte>> CUsbStandardRequests::In(std::uint8_t requestType,
                                                          std::uint8_t request, std::uint16_t value,
                                                          std::uint16_t index,
                                                          std::uint16_t wanted) const {
    // The handler routes only standard device-to-host requests here, so only the recipient bits
    // are examined.
    const std::uint8_t recipient = requestType & kRecipientMask;
    switch (request) {
        case kGetStatus:
            // GET_STATUS is answered only with exactly two bytes. The device reports self-powered,
            // and interface 0 and known endpoints report all zero.
            if (wanted != 2) {
                return std::nullopt;
            }
            if (recipient == kToDevice) {
                return std::vector<Byte>{kSelfPowered, 0};
            }
            if ((recipient == kToInterface && index == 0) ||
                (recipient == kToEndpoint && KnownEndpoint(index))) {
                return std::vector<Byte>{0, 0};
            }
            return std::nullopt;
        case kGetDescriptor: {
            if (recipient != kToDevice) {
                return std::nullopt;
            }
            // The high byte of wValue is the descriptor type and the low byte the index; e.g.
            // 0x0302 asks for string 2, the product name.
            const std::uint8_t type = static_cast<std::uint8_t>(value >> 8);
            const std::uint8_t number = static_cast<std::uint8_t>(value & 0xFF);
            if (type == kDeviceType && number == 0) {
                return Cut(DeviceDescriptor(), wanted);
            }
            if (type == kConfigurationType && number == 0) {
                return Cut(ConfigurationDescriptor(), wanted);
            }
            if (type == kQualifierType && number == 0) {
                // Full speed would look the same: one configuration, same class.
                std::vector<Byte> qualifier = {10, kQualifierType};
                Put16(qualifier, 0x0200);
                qualifier.insert(qualifier.end(), {0xFF, 0x00, 0x00, 64, 1, 0});
                return Cut(qualifier, wanted);
            }
            // Anything but a string descriptor is stalled from here on.
            if (type != kStringType) {
                return std::nullopt;  // BOS, debug, OTG: a USB 2.0 device has none
            }
            // String 0, the language list, is answered for any wIndex; the other strings require
            // wIndex to be US English.
            if (number == 0) {
                std::vector<Byte> languages = {4, kStringType};
                Put16(languages, kUsEnglish);
                return Cut(languages, wanted);
            }
            if (index != kUsEnglish) {
                return std::nullopt;
            }
            if (number == kManufacturerIndex) {
                return Cut(StringDescriptor(identity_.manufacturer), wanted);
            }
            if (number == kProductIndex) {
                return Cut(StringDescriptor(identity_.product), wanted);
            }
            // With an empty serial, index 3 is stalled like any unknown string.
            if (number == kSerialIndex && !identity_.serial.empty()) {
                return Cut(StringDescriptor(identity_.serial), wanted);
            }
            return std::nullopt;
        }
        case kGetConfiguration:
            // The answers are constant: configuration 1 and alternate setting 0 of interface 0.
            return recipient == kToDevice && wanted == 1 ? std::optional(std::vector<Byte>{1})
                                                         : std::nullopt;
        case kGetInterface:
            return recipient == kToInterface && index == 0 && wanted == 1
                       ? std::optional(std::vector<Byte>{0})
                       : std::nullopt;
        default:
            return std::nullopt;
    }
}

bool CUsbStandardRequests::Out(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                               std::uint16_t index,
                               std::optional<std::uint8_t>& clearedEndpoint) const {
    const std::uint8_t recipient = requestType & kRecipientMask;
    // The only accepted host-to-device request is CLEAR_FEATURE(ENDPOINT_HALT) on a known
    // endpoint.
    if (request == kClearFeature && recipient == kToEndpoint && value == kEndpointHalt &&
        KnownEndpoint(index)) {
        // Clearing endpoint 0 succeeds but leaves clearedEndpoint unset, as the bulk port keeps no
        // state for it.
        if (index != 0) {
            clearedEndpoint = static_cast<std::uint8_t>(index);
        }
        return true;
    }
    // No remote wakeup, no test modes, and no host halts the scanner's endpoints on purpose.
    return false;
}
