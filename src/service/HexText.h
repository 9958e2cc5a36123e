#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Hexadecimal texts as the memory windows (and hxd118ctl) read and show them.
namespace HexText {

// The Hardware window's rule: only the digits 0-9 and A-F (either case); the value is
// built digit by digit in 32 bits, so only the last eight digits count. An empty text is 0.
// Anything else (a "0x" prefix, an "h" suffix, spaces) is invalid.
std::optional<std::uint32_t> ParseHardware(std::string_view text);

// The Memory Dump and Restore windows' rule: an optional leading "0x" and one optional
// trailing "h" are removed; the rest must be non-empty hex digits, read as above.
std::optional<std::uint32_t> ParseAddress(std::string_view text);

// Upper-case hex digits, zero-padded to exactly `digits` characters (2 for a byte, 4 for a
// word, 8 for a double word); wider values keep only their low digits.
std::string Format(std::uint32_t value, int digits);

}  // namespace HexText
