/*
 * Finds the running program's path through the /proc/self/exe link, then derives from it the name
 * of the key file that lies beside the program.
 */
#include "base/ExecutablePath.h"

#include <system_error>

std::filesystem::path ExecutablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::filesystem::path KeyFilePathBeside(const std::filesystem::path& executable) {
    if (executable.empty()) {
        return {};
    }
    std::filesystem::path path = executable;
    // += adds to the whole name instead of replacing an extension, so "/opt/tool/run" becomes
    // "/opt/tool/run.key".
    path += ".key";
    return path;
}
