#include "platform/CStagedFileSet.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/COwnFile.h"

namespace {

std::atomic<unsigned> stagedCount{0};

}  // namespace

CStagedFileSet::~CStagedFileSet() {
    Discard();
}

std::filesystem::path CStagedFileSet::Stage(const std::filesystem::path& target) {
    std::filesystem::path staged = target;
    // The name is taken at once by a new empty file of ours: a link or anything else that
    // someone put there under a name they could guess would otherwise be written through.
    for (int attempt = 0; attempt < 16; ++attempt) {
        staged.replace_filename("." + target.filename().string() + ".staged-" +
                                std::to_string(::getpid()) + "-" + std::to_string(++stagedCount));
        const COwnFile file(staged, COwnFile::Access::CreateNew, 0666);
        if (file.IsOpen() || file.SystemCode() != EEXIST) {
            // A name that cannot be created at all is left to the writer, which says why.
            break;
        }
    }
    files_.emplace_back(staged, target);
    return staged;
}

std::vector<std::filesystem::path> CStagedFileSet::Commit() {
    std::vector<std::filesystem::path> targets;
    while (!files_.empty()) {
        const auto [staged, target] = files_.front();
        if (std::rename(staged.c_str(), target.c_str()) != 0) {
            const int error = errno;
            Discard();
            throw std::runtime_error("cannot write " + target.string() + ": " +
                                     std::strerror(error));
        }
        files_.erase(files_.begin());
        targets.push_back(target);
    }
    return targets;
}

void CStagedFileSet::Discard() {
    for (const auto& [staged, target] : files_) {
        std::error_code ignored;
        std::filesystem::remove(staged, ignored);
    }
    files_.clear();
}
