#include "platform/DesktopFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <system_error>

#include "base/CInputFile.h"

namespace {

// The file holds eight or so assignments; a few kB at most.
constexpr std::size_t kUserDirsLimit = 64u << 10;

std::filesystem::path Home() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/') {
        return home;
    }
    const passwd* entry = getpwuid(getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir == '/') {
        return entry->pw_dir;
    }
    return {};
}

std::filesystem::path ConfigFolder(const std::filesystem::path& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && *config == '/') {
        return config;
    }
    return home / ".config";
}

// "$HOME/Desktop", "/data/Desktop" or a quoted form of either.
std::filesystem::path Expand(std::string value, const std::filesystem::path& home) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    constexpr std::string_view kHome = "$HOME";
    if (value.compare(0, kHome.size(), kHome) == 0) {
        const std::string rest = value.substr(kHome.size());
        if (rest.empty()) {
            return home;
        }
        if (rest.front() != '/') {
            return {};
        }
        return home / rest.substr(1);
    }
    if (value.empty() || value.front() != '/') {
        return {};
    }
    return value;
}

}  // namespace

std::filesystem::path DesktopFolderFromUserDirs(const std::string& userDirsText,
                                                const std::filesystem::path& home) {
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR=";
    std::istringstream lines(userDirsText);
    std::filesystem::path found;
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        line = line.substr(start);
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        if (line.compare(0, kKey.size(), kKey) == 0) {
            // The file is read as the shell would source it: the last assignment wins.
            found = Expand(line.substr(kKey.size()), home);
        }
    }
    return found;
}

std::filesystem::path DesktopFolder(std::string* error) {
    const std::filesystem::path home = Home();
    if (home.empty()) {
        if (error != nullptr) {
            *error = "there is no home folder";
        }
        return {};
    }
    std::filesystem::path folder;
    // Read, never run: the file is only looked through for one assignment. It is the user's
    // configuration, so it must be the user's own bounded regular file; anything else (a
    // FIFO would stall the factory result file) counts as no file.
    const CInputFile::Result userDirs = CInputFile::Read(
        ConfigFolder(home) / "user-dirs.dirs", kUserDirsLimit, CInputFile::Links::OwnOnly);
    if (userDirs.Ok()) {
        folder = DesktopFolderFromUserDirs(userDirs.contents, home);
    }
    if (folder.empty()) {
        const char* variable = std::getenv("XDG_DESKTOP_DIR");
        if (variable != nullptr && *variable == '/') {
            folder = variable;
        }
    }
    if (folder.empty()) {
        folder = home / "Desktop";
    }
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (!std::filesystem::is_directory(folder, code)) {
        if (error != nullptr) {
            *error = folder.string() + ": " + (code ? code.message() : std::string("not a folder"));
        }
        return {};
    }
    return folder;
}
