/*
 * Opens or creates a file only when it is a regular file that passes CInputFile::WhyNotOwn, and
 * never follows a symbolic link at the final name. The constructor opens without blocking and with
 * O_NOFOLLOW, then checks the open descriptor with fstat. Only after that does it clear O_NONBLOCK
 * and, for Replace, truncate. Any failure closes the descriptor, leaves fd_ at -1 and records
 * "path: why" through Refuse. The destructor, the move operations and Release keep a single owner
 * for the descriptor.
 */
#include "base/COwnFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/CInputFile.h"

COwnFile::COwnFile(const std::filesystem::path& path, Access access, mode_t permissions) {
    // O_NONBLOCK: a FIFO planted under the name must not stall the open; it is refused below.
    int flags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_CREAT;
    switch (access) {
        case Access::ReadWrite:
        case Access::Replace:
            flags |= O_RDWR;
            break;
        case Access::Append:
            flags |= O_WRONLY | O_APPEND;
            break;
        case Access::CreateNew:
            flags |= O_RDWR | O_EXCL;
            break;
    }
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        // O_NOFOLLOW makes a symbolic link at the name fail with ELOOP, and a non-blocking
        // write-only open of a FIFO without a reader fails with ENXIO.
        if (error == ELOOP) {
            Refuse(path, CInputFile::DescribeType(S_IFLNK), error);
        } else if (error == ENXIO) {
            Refuse(path, CInputFile::DescribeType(S_IFIFO), error);
        } else {
            Refuse(path, std::strerror(error), error);
        }
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        Refuse(path, std::strerror(error), error);
        return;
    }
    std::string why;
    if (!S_ISREG(info.st_mode)) {
        why = CInputFile::DescribeType(info.st_mode);
    } else {
        // Changing a file with another name would change the other name's file too.
        why = CInputFile::WhyNotOwn(info.st_uid, info.st_nlink);
    }
    if (!why.empty()) {
        ::close(fd);
        // A system code of 0 marks a refusal by these checks rather than by a system call.
        Refuse(path, why, 0);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Truncation comes only after the checks, so a refused file is never emptied.
    if (access == Access::Replace && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        Refuse(path, std::strerror(error), error);
        return;
    }
    fd_ = fd;
}

COwnFile::~COwnFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

COwnFile::COwnFile(COwnFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      error_(std::move(other.error_)),
      systemCode_(other.systemCode_) {}

COwnFile& COwnFile::operator=(COwnFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        error_ = std::move(other.error_);
        systemCode_ = other.systemCode_;
    }
    return *this;
}

int COwnFile::Release() {
    // The caller takes over the descriptor, and the destructor then closes nothing.
    return std::exchange(fd_, -1);
}

bool COwnFile::WriteAll(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    // With no open file the loop is skipped, so a non-zero size returns false, while a size of 0
    // returns true.
    while (size > 0 && fd_ >= 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        // An interrupted write is retried; an error or a zero-length write returns false.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return size == 0;
}

void COwnFile::Refuse(const std::filesystem::path& path, const std::string& why, int systemCode) {
    error_ = path.string() + ": " + why;
    systemCode_ = systemCode;
}
