#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/CInputFile.h"
#include "base/CMsgBuffer.h"

// File helpers of the simulator's state folder.
namespace SimFiles {

// Writes the bytes to a temporary file beside path and puts it in path's place in one step, so
// that a reader (or a crash of the process) sees either the old or the new file, never a
// mixture. Throws std::runtime_error when the file cannot be written, and when what stands
// under the name is not the simulator's own file (a link, a FIFO or other non-regular file,
// another user's file, a file with another name): that was put there by someone else, and
// replacing it would silently part a hard link from its other names.
void WriteAtomically(const std::filesystem::path& path, std::span<const Byte> bytes);
void WriteAtomically(const std::filesystem::path& path, const std::string& text);

// The whole state file, or nothing when there is none. A link, folder, device or FIFO under the
// name, another user's file, a file with another name (hard link), or a file larger than
// limit throws std::runtime_error with the reason: the folder is the simulator's own, and
// what stands there was not put there by it.
std::optional<std::string> ReadText(const std::filesystem::path& path,
                                    std::size_t limit = CInputFile::kSimStateLimit);

}  // namespace SimFiles
