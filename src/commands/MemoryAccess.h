#pragma once

#include <cstdint>

class CCommandObject;

// Scanner memory as numbers: one, two or four bytes at an address, most significant byte
// first, read with 3Bh and written with 3Ch. Command errors pass to the caller.
namespace commands {

enum class MemoryWidth : std::uint8_t { kByte = 1, kWord = 2, kLong = 4 };

std::uint32_t ReadMemoryValue(CCommandObject& transport, std::uint32_t address, MemoryWidth width);
// Only the low bytes of `value` that fit the width are written.
void WriteMemoryValue(CCommandObject& transport, std::uint32_t address, MemoryWidth width,
                      std::uint32_t value);

}  // namespace commands
