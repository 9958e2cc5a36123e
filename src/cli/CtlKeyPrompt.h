#pragma once

#include <optional>
#include <string>

namespace ctl {

// Asks for the user-level key on standard error and reads it from standard input (a
// terminal) with echo off, so the key is not shown. nullopt at the end of input or for an
// empty line.
std::optional<std::string> PromptForKey();

}  // namespace ctl
