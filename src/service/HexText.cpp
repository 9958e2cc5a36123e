/*
 * Reads and writes 32-bit values as hexadecimal text. ParseAddress strips an optional "0x" prefix
 * and "h" suffix, then hands the rest to ParseHardware, which accepts only hex digits; Format
 * writes fixed-width upper-case digits.
 */
#include "service/HexText.h"

#include <cctype>

namespace HexText {

namespace {

// Folds the character to upper case first, so 'b' gives 11; any other character gives -1, and the
// parsers then refuse the whole text.
int DigitValue(char c) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper >= '0' && upper <= '9') {
        return upper - '0';
    }
    if (upper >= 'A' && upper <= 'F') {
        return upper - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::optional<std::uint32_t> ParseHardware(std::string_view text) {
    std::uint32_t value = 0;
    for (const char c : text) {
        const int digit = DigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        // Unsigned arithmetic wraps, which keeps the last eight digits as the windows do.
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    // A text with no digits never enters the loop and gives 0.
    return value;
}

std::optional<std::uint32_t> ParseAddress(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) {
        text.remove_suffix(1);
    }
    // Checked here because ParseHardware would read an empty text as 0, so "0x" or "h" alone is
    // refused instead.
    if (text.empty()) {
        return std::nullopt;
    }
    return ParseHardware(text);
}

std::string Format(std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<std::size_t>(digits), '0');
    // Fills from the right, low nibble first: 0x1A with 4 digits gives "001A".
    for (int i = digits - 1; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return text;
}

}  // namespace HexText
