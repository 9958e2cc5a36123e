#pragma once

#include <span>
#include <string>

#include "base/CMsgBuffer.h"

namespace commands {

// A command block as a technician can look it up: its codes in hex and what it does, such
// as "28h 8Ch (read service data)" or "FFh CFh (vendor control: component version)".
// Codes the vocabulary does not know show as hex only.
std::string CommandName(std::span<const Byte> cdb);

}  // namespace commands
