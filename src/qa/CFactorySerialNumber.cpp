/*
 * Holds the string rules of the serial number. Kept cuts the entry to eight characters, Field pads
 * them into 16 bytes, Remainder strips the prefix's length, and Title joins the identification and
 * the serial with a tab.
 */
#include "qa/CFactorySerialNumber.h"

#include <algorithm>

// "AB12345678" keeps "12345678"; an entry of seven characters gives nullopt.
std::optional<std::string> CFactorySerialNumber::Kept(const std::string& entry) {
    if (entry.size() < kLength) {
        return std::nullopt;
    }
    return entry.substr(entry.size() - kLength);
}

std::array<Byte, 16> CFactorySerialNumber::Field(const std::string& kept) {
    std::array<Byte, 16> field{};
    // At most eight bytes are copied and the rest stay zero, so a shorter text is zero-padded as
    // well.
    std::copy_n(kept.begin(), std::min(kept.size(), kLength), field.begin());
    return field;
}

std::string CFactorySerialNumber::Remainder(const std::string& serial, const std::string& prefix) {
    // Only the prefix's length counts, not its characters: serial "XY123" with prefix "AB" gives
    // "123", and a prefix at least as long as the serial gives empty.
    return prefix.size() >= serial.size() ? std::string() : serial.substr(prefix.size());
}

std::string CFactorySerialNumber::Title(const std::string& identification,
                                        const std::string& serial) {
    return identification + "\t" + serial;
}
