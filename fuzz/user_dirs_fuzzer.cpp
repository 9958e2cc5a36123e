// "user-dirs.dirs" lies in the user's configuration folder and is read, never run: any text
// must parse to no folder or an absolute one, and the file's own rules (comments are
// skipped, the last assignment wins) must hold whatever comes before them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/DesktopFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path home = "/home/fuzz";
    const std::filesystem::path folder = DesktopFolderFromUserDirs(text, home);
    if (!folder.empty() && !folder.is_absolute()) {
        __builtin_trap();
    }
    if (DesktopFolderFromUserDirs("# a comment\n" + text, home) != folder) {
        __builtin_trap();
    }
    const std::string later = text + "\nXDG_DESKTOP_DIR=\"$HOME/Later\"\n";
    if (DesktopFolderFromUserDirs(later, home) != home / "Later") {
        __builtin_trap();
    }
    return 0;
}
