#pragma once

#include <filesystem>

// The running executable's full path (from /proc/self/exe); empty when it cannot be read.
std::filesystem::path ExecutablePath();

// The path of the file beside the executable that holds the user-level key:
// "<executable path>.key". Empty when the executable's path is unknown.
std::filesystem::path KeyFilePathBeside(const std::filesystem::path& executable);
