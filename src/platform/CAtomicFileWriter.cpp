#include "platform/CAtomicFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// A name beside the target that no other writer picks: process id, a per-process counter
// and a random part. O_EXCL makes a clash (or a planted link) fail instead of being used.
std::filesystem::path TemporaryName(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 random{std::random_device{}()};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.%08x.tmp", static_cast<long>(::getpid()),
                  counter.fetch_add(1), static_cast<unsigned>(random()));
    std::filesystem::path name = target;
    name += suffix;
    return name;
}

}  // namespace

CAtomicFileWriter::CAtomicFileWriter(std::filesystem::path target) : target_(std::move(target)) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary_ = TemporaryName(target_);
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) {
        const int errorNumber = errno;
        temporary_.clear();
        Fail("cannot create", errorNumber);
    }
}

CAtomicFileWriter::~CAtomicFileWriter() {
    Discard();
}

void CAtomicFileWriter::Fail(const std::string& what, int errorNumber) {
    if (error_.empty()) {
        error_ = target_.string() + ": " + what + ": " + std::strerror(errorNumber);
    }
}

void CAtomicFileWriter::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool CAtomicFileWriter::Write(const void* data, std::size_t size) {
    if (fd_ < 0 || !error_.empty()) {
        if (error_.empty()) {
            error_ = target_.string() + ": the file is already closed";
        }
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("cannot write", errno);
            return false;
        }
        if (written == 0) {
            Fail("cannot write", ENOSPC);
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool CAtomicFileWriter::Commit() {
    if (fd_ < 0 || !error_.empty()) {
        if (error_.empty()) {
            error_ = target_.string() + ": the file is already closed";
        }
        Discard();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        Fail("cannot write", errno);
        Discard();
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Fail("cannot replace", errno);
        Discard();
        return false;
    }
    temporary_.clear();
    return true;
}
