#pragma once

#include <array>
#include <optional>
#include <string>

#include "base/CMsgBuffer.h"

#include "base/Translate.h"

// The serial number rules of the factory window: the operator's entry keeps its last eight
// characters, which go to the scanner as a 16-byte field padded with zero bytes; the window
// shows the identification text and the serial number in its title field, and keeps the stored
// number without the product's prefix in a hidden field.
class CFactorySerialNumber {
public:
    static constexpr std::size_t kLength = 8;
    static constexpr const char* kLengthMessage =
        Translatable("Length of serial number is invalid!");

    // The last eight characters of the entry; nullopt when it has fewer.
    static std::optional<std::string> Kept(const std::string& entry);
    // The eight characters followed by eight zero bytes.
    static std::array<Byte, 16> Field(const std::string& kept);
    // The serial number without as many leading characters as the prefix has.
    static std::string Remainder(const std::string& serial, const std::string& prefix);
    // The identification text, a tab, the serial number.
    static std::string Title(const std::string& identification, const std::string& serial);
};
