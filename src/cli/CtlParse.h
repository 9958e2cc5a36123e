#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/CMsgBuffer.h"

// Reading command-line words as numbers and bytes. Every function throws CCtlUsageError
// with a message naming `what` (for example "COUNT") when the word does not fit.
namespace ctl {

// Plain decimal digits in [min, max]; no sign, no spaces.
std::uint64_t ParseDecimal(const std::string& text, std::string_view what, std::uint64_t min,
                           std::uint64_t max);

// Decimal, or hexadecimal with a leading "0x", in [min, max].
std::uint64_t ParseLength(const std::string& text, std::string_view what, std::uint64_t min,
                          std::uint64_t max);

// Hex the way the Hardware window reads it (digits only, no prefix or suffix).
std::uint32_t ParseHardwareHex(const std::string& text, std::string_view what);

// Hex the way the Memory Dump and Restore windows read it ("0x10", "10h" and "10" alike).
std::uint32_t ParseAddressHex(const std::string& text, std::string_view what);

// Bytes written as pairs of hex digits; spaces between bytes are allowed ("12 00 00 00 24 00"
// or "120000002400").
std::vector<Byte> ParseHexBytes(std::string_view text, std::string_view what);

// Whether ParseHexBytes would accept the text.
bool IsHexBytes(std::string_view text);

}  // namespace ctl
