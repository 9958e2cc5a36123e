#pragma once

#include <filesystem>
#include <string>

// The user's temporary folder: $TMPDIR when it is set to an absolute path, else a folder
// private to the user under /tmp ("/tmp/hxd118tool-<uid>"), created with mode 0700. A
// private folder that exists but is not a real folder owned by the user, or is open to
// others, is refused: someone else could otherwise read the logs or plant links there.
// Returns an empty path (and the reason in error, when given) when no folder can be used.
std::filesystem::path UserTempFolder(std::string* error = nullptr);

// A new folder of one run under parent, named "hxd118-run-XXXXXX" with a random part and
// made with mode 0700 as mkdtemp makes it: the fixed file names a run writes there cannot
// meet those of another run, process or user. Returns an empty path (and the reason in error,
// when given) when it cannot be made.
std::filesystem::path MakeRunFolder(const std::filesystem::path& parent,
                                    std::string* error = nullptr);

// The same check and creation for a given private folder path (used by tests).
std::filesystem::path PrivateFolder(const std::filesystem::path& folder,
                                    std::string* error = nullptr);
