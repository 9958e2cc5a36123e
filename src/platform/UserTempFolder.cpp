/*
 * Finds or makes the tool's temporary folders: UserTempFolder takes an absolute $TMPDIR or checks
 * a per-uid folder under /tmp through PrivateFolder, and MakeRunFolder makes a randomly named
 * folder under a parent. Each failure goes through RefuseFolder, which returns an empty path and
 * sets the reason when error is given.
 */
#include "platform/UserTempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::filesystem::path RefuseFolder(std::string* error, const std::string& reason) {
    if (error != nullptr) {
        *error = reason;
    }
    return {};
}

}  // namespace

std::filesystem::path PrivateFolder(const std::filesystem::path& folder, std::string* error) {
    // EEXIST is accepted so that an existing folder reaches the ownership and mode checks below;
    // any other mkdir error refuses.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return RefuseFolder(error,
                      folder.string() + ": cannot create the folder: " + std::strerror(errno));
    }
    struct stat status {};
    // lstat does not follow links, so a symlink planted under the name fails S_ISDIR below.
    if (::lstat(folder.c_str(), &status) != 0) {
        return RefuseFolder(error, folder.string() + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        return RefuseFolder(error, folder.string() + ": not a folder owned by this user");
    }
    // Any group or other bit refuses; mode 0750, for example, fails here.
    if ((status.st_mode & 0077) != 0) {
        return RefuseFolder(error, folder.string() + ": open to other users");
    }
    return folder;
}

std::filesystem::path MakeRunFolder(const std::filesystem::path& parent, std::string* error) {
    std::string pattern = (parent / "hxd118-run-XXXXXX").string();
    // mkdtemp replaces the six X in place, so pattern then holds the created folder's path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return RefuseFolder(error, parent.string() +
                                 ": cannot create a folder for this run: " + std::strerror(errno));
    }
    return pattern;
}

std::filesystem::path UserTempFolder(std::string* error) {
    // $TMPDIR gets none of the ownership or mode checks; a relative value such as "tmp" falls
    // through to the /tmp folder.
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && tmpdir[0] == '/') {
        return tmpdir;
    }
    return PrivateFolder("/tmp/hxd118tool-" + std::to_string(::geteuid()), error);
}
