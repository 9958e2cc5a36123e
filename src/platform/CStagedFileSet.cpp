#include "platform/CStagedFileSet.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

std::atomic<unsigned> stagedCount{0};

}  // namespace

CStagedFileSet::~CStagedFileSet() {
    Discard();
}

std::filesystem::path CStagedFileSet::Stage(const std::filesystem::path& target) {
    const std::string name = "." + target.filename().string() + ".staged-" +
                             std::to_string(::getpid()) + "-" + std::to_string(++stagedCount);
    std::filesystem::path staged = target;
    staged.replace_filename(name);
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
