#pragma once

#include <filesystem>
#include <string>

// The user's desktop folder as the XDG user directories name it: XDG_DESKTOP_DIR of
// "user-dirs.dirs" in $XDG_CONFIG_HOME (else ~/.config), else the environment variable of
// that name, else "$HOME/Desktop". The file is read only when it is the user's own regular
// file of at most 64 kB, not reached through a link; otherwise it counts as missing. The folder is
// created when it is missing, so that what the tool leaves there for the operator is not lost.
// Returns an empty path (and the reason in error, when given) when there is no home folder or the
// folder cannot be made.
std::filesystem::path DesktopFolder(std::string* error = nullptr);

// The desktop folder named by the text of a "user-dirs.dirs" file, with $HOME replaced by
// home; empty when the file names none or names a relative path. Any text may come in.
std::filesystem::path DesktopFolderFromUserDirs(const std::string& userDirsText,
                                                const std::filesystem::path& home);
