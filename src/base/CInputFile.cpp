#include "base/CInputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

CInputFile::Result Refuse(const std::filesystem::path& path, const std::string& why,
                          int systemCode = 0) {
    CInputFile::Result result;
    result.status = CInputFile::Status::Refused;
    result.error = path.string() + ": " + why;
    result.reason = why;
    result.systemCode = systemCode;
    return result;
}

std::string SizeText(std::size_t size) {
    if (size >= (1u << 20) && size % (1u << 20) == 0) {
        return std::to_string(size >> 20) + " MB";
    }
    if (size >= (1u << 10) && size % (1u << 10) == 0) {
        return std::to_string(size >> 10) + " kB";
    }
    return std::to_string(size) + " bytes";
}

std::string TooLarge(std::size_t limit) {
    return "the file is too large (more than " + SizeText(limit) +
           "); it cannot be a file of this kind";
}

// Closes the descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string CInputFile::DescribeType(unsigned mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return "it is a regular file";
        case S_IFDIR:
            return "it is a folder, not a file";
        case S_IFCHR:
            return "it is a character device, not a file";
        case S_IFBLK:
            return "it is a block device, not a file";
        case S_IFIFO:
            return "it is a FIFO (named pipe), not a file";
        case S_IFSOCK:
            return "it is a socket, not a file";
        case S_IFLNK:
            return "it is a symbolic link, which is not followed here";
        default:
            return "it is not a regular file";
    }
}

CInputFile::Result CInputFile::Read(const std::filesystem::path& path, std::size_t limit,
                                    Links links) {
    // A look before the open, so that a device or FIFO is refused without being opened at
    // all (opening some devices does something); the fstat after the open is what counts.
    struct stat info {};
    const int looked =
        links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (looked != 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            return Refuse(path, "it is a symbolic link to a file that does not exist", ENOENT);
        }
        if (error == ENOENT) {
            Result result;
            result.status = Status::Missing;
            result.reason = "the file does not exist";
            result.error = path.string() + ": " + result.reason;
            result.systemCode = ENOENT;
            return result;
        }
        if (error == ELOOP) {
            return Refuse(path, "its symbolic links go round in a loop", error);
        }
        return Refuse(path, std::strerror(error), error);
    }
    if (!S_ISREG(info.st_mode)) {
        return Refuse(path, DescribeType(info.st_mode));
    }
    if (static_cast<std::uintmax_t>(info.st_size) > limit) {
        return Refuse(path, TooLarge(limit));
    }

    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == Links::Refuse) {
        flags |= O_NOFOLLOW;
    }
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP && links == Links::Refuse) {
            return Refuse(path, DescribeType(S_IFLNK), error);
        }
        return Refuse(path, std::strerror(error), error);
    }
    const Descriptor file(fd);
    // The name may have been swapped for something else between the look and the open.
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        return Refuse(path, std::strerror(error), error);
    }
    if (!S_ISREG(info.st_mode)) {
        return Refuse(path, DescribeType(info.st_mode));
    }
    if (static_cast<std::uintmax_t>(info.st_size) > limit) {
        return Refuse(path, TooLarge(limit));
    }

    Result result;
    result.contents.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t done = 0;
    // One byte beyond the cap tells a file that grew past it since the fstat.
    while (done <= limit) {
        if (done == result.contents.size()) {
            result.contents.resize(std::min(limit + 1, result.contents.size() * 2 + 4096));
        }
        const ssize_t got =
            ::read(fd, result.contents.data() + done, result.contents.size() - done);
        if (got < 0) {
            const int error = errno;
            if (error == EINTR || error == EAGAIN) {
                continue;
            }
            return Refuse(path, std::string("cannot read it: ") + std::strerror(error), error);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    if (done > limit) {
        return Refuse(path, TooLarge(limit));
    }
    result.contents.resize(done);
    result.status = Status::Read;
    result.mode = info.st_mode;
    return result;
}
