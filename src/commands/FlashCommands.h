#pragma once

#include <cstdint>

#include "commands/CCommandBlock.h"

// The flash commands: the address in bytes 2..5 and the length in bytes 6..8. A transfer
// carries at most kMaxFlashTransfer bytes; longer stretches are sent piece by piece.
namespace commands {

inline constexpr std::uint32_t kMaxFlashTransfer = 1024;

// 2C 00 address(4) 00 00 00 00, no data: erases the block that starts at address.
CCommandBlock EraseFlashBlock(std::uint32_t address);
// 2D 00 address(4) length(3) 00, out length. Throws std::out_of_range above kMaxFlashTransfer.
CCommandBlock WriteFlash(std::uint32_t address, std::uint32_t length);
// 2E 00 address(4) length(3) 00, in length. Throws std::out_of_range above kMaxFlashTransfer.
CCommandBlock ReadFlash(std::uint32_t address, std::uint32_t length);

}  // namespace commands
