/*
 * Implements the word parsers on top of std::from_chars and HexText. Decimal and 0x-hex words go
 * through ParseBase, which first checks that every character is a digit of the base and then
 * converts the word and checks its range. Hardware and address hex are parsed by HexText and only
 * turned into usage errors here. Hex byte strings are checked by IsHexBytes and then folded two
 * digits at a time.
 */
#include "cli/CtlParse.h"

#include <cctype>
#include <charconv>

#include "cli/CCtlUsageError.h"
#include "service/HexText.h"

namespace ctl {

namespace {

// The message reads, for example, "invalid COUNT 'x' (expected a decimal number)".
[[noreturn]] void Bad(std::string_view what, const std::string& text, std::string_view expected) {
    throw CCtlUsageError("invalid " + std::string(what) + " '" + text + "' (" +
                         std::string(expected) + ")");
}

std::string AllowedRangeText(std::uint64_t min, std::uint64_t max) {
    return "expected " + std::to_string(min) + ".." + std::to_string(max);
}

// An empty word fails, so neither "" nor "0x" reaches from_chars.
bool AllDigits(std::string_view text, int base) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        // The cast to unsigned char keeps bytes above 0x7F from reaching isdigit or isxdigit as
        // negative values.
        const bool ok = base == 10 ? std::isdigit(static_cast<unsigned char>(c)) != 0
                                   : std::isxdigit(static_cast<unsigned char>(c)) != 0;
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::uint64_t ParseBase(const std::string& text, std::string_view digits, int base,
                        std::string_view what, std::uint64_t min, std::uint64_t max) {
    if (!AllDigits(digits, base)) {
        Bad(what, text, base == 10 ? "expected a decimal number" : "expected a hex number");
    }
    std::uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // A word too large for 64 bits makes from_chars report an error, and it gets the same range
    // message as a value outside [min, max].
    if (error != std::errc() || end != digits.data() + digits.size() || value < min ||
        value > max) {
        Bad(what, text, AllowedRangeText(min, max));
    }
    return value;
}

}  // namespace

std::uint64_t ParseDecimal(const std::string& text, std::string_view what, std::uint64_t min,
                           std::uint64_t max) {
    return ParseBase(text, text, 10, what, min, max);
}

std::uint64_t ParseLength(const std::string& text, std::string_view what, std::uint64_t min,
                          std::uint64_t max) {
    const std::string_view view = text;
    // Only a word longer than two characters counts as hex. "0x" alone goes to the decimal path
    // and fails as "expected a decimal number".
    if (view.size() > 2 && view[0] == '0' && (view[1] == 'x' || view[1] == 'X')) {
        return ParseBase(text, view.substr(2), 16, what, min, max);
    }
    return ParseBase(text, view, 10, what, min, max);
}

std::uint32_t ParseHardwareHex(const std::string& text, std::string_view what) {
    // The Hardware window reads an empty field as 0; on a command line an empty word is a
    // mistake (an unset shell variable), not an address.
    const auto value = HexText::ParseHardware(text);
    // The empty-word check is needed because HexText::ParseHardware yields a value for empty text.
    if (!value || text.empty()) {
        Bad(what, text, "expected hex digits only, such as 1A");
    }
    return *value;
}

std::uint32_t ParseAddressHex(const std::string& text, std::string_view what) {
    const auto value = HexText::ParseAddress(text);
    if (!value) {
        Bad(what, text, "expected a hex address such as 1000, 0x1000 or 1000h");
    }
    return *value;
}

// A space is accepted only between whole bytes. "1 2" fails because an odd count of digits stands
// before the space, while "12 34" and "1234" pass; leading, trailing and doubled spaces pass too.
// Text with no digits at all fails.
bool IsHexBytes(std::string_view text) {
    std::size_t digits = 0;
    bool any = false;
    for (const char c : text) {
        if (c == ' ') {
            if (digits % 2 != 0) {
                return false;
            }
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        ++digits;
        any = true;
    }
    return any && digits % 2 == 0;
}

std::vector<Byte> ParseHexBytes(std::string_view text, std::string_view what) {
    if (!IsHexBytes(text)) {
        Bad(what, std::string(text), "expected pairs of hex digits, such as '12 00 00 00 24 00'");
    }
    std::vector<Byte> bytes;
    // high holds the pending high nibble, or -1 when none is pending. IsHexBytes has already
    // proved the digit count even, so no nibble is left over at the end.
    int high = -1;
    for (const char c : text) {
        if (c == ' ') {
            continue;
        }
        // A letter's value is its upper-case code minus 'A' plus 10, so 'a' and 'A' both give 10.
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<Byte>(high * 16 + digit));
            high = -1;
        }
    }
    return bytes;
}

}  // namespace ctl
