/*
 * Removes from target's folder each file whose name ownerOf ties to a process that no longer
 * exists, but only when the file is a regular file of this user.
 */
#include "platform/LeftoverFiles.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace leftovers {

void RemoveOfEndedProcesses(const std::filesystem::path& target,
                            const std::function<long(const std::string& name)>& ownerOf) {
    const std::filesystem::path folder =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return;
    }
    for (const auto& entry : entries) {
        const long pid = ownerOf(entry.path().filename().string());
        if (pid == 0 || pid == static_cast<long>(::getpid())) {
            continue;
        }
        // Signal 0 only probes the pid. Success or EPERM means a live process, so only ESRCH lets
        // the file go.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
            continue;  // still running, or someone else's process
        }
        struct stat info {};
        // lstat keeps a link from being followed to a file somewhere else.
        if (::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid()) {
            ::unlink(entry.path().c_str());
        }
    }
}

}  // namespace leftovers
