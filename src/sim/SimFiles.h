#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/CMsgBuffer.h"

// File helpers of the simulator's state folder.
namespace SimFiles {

// Writes the bytes to a temporary file beside path and renames it over path, so that a
// reader (or a crash of the process) sees either the old or the new file, never a mixture. Throws
// std::runtime_error when the file cannot be written.
void WriteAtomically(const std::filesystem::path& path, std::span<const Byte> bytes);
void WriteAtomically(const std::filesystem::path& path, const std::string& text);

// The whole file, or nothing when it cannot be opened.
std::optional<std::string> ReadText(const std::filesystem::path& path);

}  // namespace SimFiles
