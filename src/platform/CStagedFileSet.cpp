#include "platform/CStagedFileSet.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/CInputFile.h"
#include "base/COwnFile.h"
#include "platform/CTemporaryFileCleanup.h"
#include "platform/LeftoverFiles.h"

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

// Leftovers of this target from writers of ours killed before they could clean up.
void RemoveStaleStaged(const std::filesystem::path& target) {
    const std::string prefix = StagedPrefix(target);
    leftovers::RemoveOfEndedProcesses(
        target, [&prefix](const std::string& name) { return StagedOwner(name, prefix); });
}

// Throws when what stands under target is not a file of ours that may be replaced.
void CheckReplaceable(const std::filesystem::path& target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        return;  // nothing there yet, or a folder that cannot be looked in: the write says why
    }
    const std::string why = S_ISREG(info.st_mode)
                                ? CInputFile::WhyNotOwn(info.st_uid, info.st_nlink)
                                : CInputFile::DescribeType(info.st_mode);
    if (!why.empty()) {
        throw std::runtime_error("cannot write " + target.string() + ": " + why +
                                 "; it is not replaced");
    }
}

}  // namespace

CStagedFileSet::~CStagedFileSet() {
    Discard();
}

std::filesystem::path CStagedFileSet::Stage(const std::filesystem::path& target) {
    CheckReplaceable(target);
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
        try {
            CheckReplaceable(target);
        } catch (...) {
            Discard();
            throw;
        }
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
