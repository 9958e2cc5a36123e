#include "platform/CStagedFileSet.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/COwnFile.h"
#include "platform/CTemporaryFileCleanup.h"

namespace {

std::atomic<unsigned> stagedCount{0};

std::string StagedPrefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + ".staged-";
}

// The process id in a staged name of this target ("<prefix><pid>-<n>"); 0 when the name is
// not one.
long StagedOwner(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return 0;
    }
    long pid = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, pid);
    if (error != std::errc() || end == first || end == last || *end != '-' || pid <= 0) {
        return 0;
    }
    unsigned count = 0;
    const auto [countEnd, countError] = std::from_chars(end + 1, last, count);
    if (countError != std::errc() || countEnd != last || countEnd == end + 1) {
        return 0;
    }
    return pid;
}

// Removes staged files of this target that a set of ours left when its process was killed
// before it could clean up (a staged raw dump is tens of megabytes). Only regular files of
// this user whose process no longer runs are touched.
void RemoveStaleStaged(const std::filesystem::path& target) {
    const std::string prefix = StagedPrefix(target);
    const std::filesystem::path folder =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return;
    }
    for (const auto& entry : entries) {
        const long pid = StagedOwner(entry.path().filename().string(), prefix);
        if (pid == 0 || pid == static_cast<long>(::getpid())) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
            continue;  // still running, or someone else's process
        }
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid()) {
            ::unlink(entry.path().c_str());
        }
    }
}

}  // namespace

CStagedFileSet::~CStagedFileSet() {
    Discard();
}

std::filesystem::path CStagedFileSet::Stage(const std::filesystem::path& target) {
    RemoveStaleStaged(target);
    std::filesystem::path staged = target;
    int slot = -1;
    // The name is taken at once by a new empty file of ours: a link or anything else that
    // someone put there under a name they could guess would otherwise be written through.
    for (int attempt = 0; attempt < 16; ++attempt) {
        staged.replace_filename(StagedPrefix(target) + std::to_string(::getpid()) + "-" +
                                std::to_string(++stagedCount));
        // Registered before it exists, so that no moment is left in which a signal would
        // leave it behind.
        slot = CTemporaryFileCleanup::Register(staged);
        const COwnFile file(staged, COwnFile::Access::CreateNew, 0666);
        if (file.IsOpen() || file.SystemCode() != EEXIST) {
            // A name that cannot be created at all is left to the writer, which says why.
            break;
        }
        CTemporaryFileCleanup::Unregister(slot);  // someone else's file: not ours to remove
        slot = -1;
    }
    files_.push_back({staged, target, slot});
    return staged;
}

std::vector<std::filesystem::path> CStagedFileSet::Commit() {
    std::vector<std::filesystem::path> targets;
    while (!files_.empty()) {
        const File file = files_.front();
        const auto& [staged, target, slot] = file;
        if (std::rename(staged.c_str(), target.c_str()) != 0) {
            const int error = errno;
            Discard();
            throw std::runtime_error("cannot write " + target.string() + ": " +
                                     std::strerror(error));
        }
        CTemporaryFileCleanup::Unregister(slot);
        files_.erase(files_.begin());
        targets.push_back(target);
    }
    return targets;
}

void CStagedFileSet::Discard() {
    for (const File& file : files_) {
        std::error_code ignored;
        std::filesystem::remove(file.staged, ignored);
        CTemporaryFileCleanup::Unregister(file.cleanupSlot);
    }
    files_.clear();
}
