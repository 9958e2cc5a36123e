/*
 * Reads or opens input files only after checking what their name leads to. Open first looks at the
 * name with stat or lstat and refuses a non-regular file, a file over the limit, or, under
 * OwnOnly, one that is not the user's own. It then opens without blocking and repeats the same
 * checks on the descriptor. Read opens through Open and reads at most limit plus one byte,
 * refusing a file that turns out larger. Every refusal goes through Refuse, so error, reason and
 * system code are always filled the same way.
 */
#include "base/CInputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// error puts the path, as given, in front of why. systemCode stays 0 when the refusal comes from
// these checks rather than from a failed call.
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
    // Whole megabytes or kilobytes only when the size divides evenly: 1 << 20 gives "1 MB", 4096
    // gives "4 kB", and 5000 gives "5000 bytes".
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
    // Hands the descriptor over and keeps -1, so the destructor no longer closes it.
    int Release() { return std::exchange(fd_, -1); }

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

std::string CInputFile::WhyNotOwn(unsigned owner, std::uint64_t links) {
    // The check uses the effective user id, the user the process acts as. Ownership is checked
    // before the link count, so a foreign file with two names is reported as foreign.
    if (owner != ::geteuid()) {
        return "it belongs to another user";
    }
    if (links > 1) {
        // Another name leads to the same bytes: someone else may have made it to have them
        // read or written through the tool's name.
        return "it has another name (a hard link)";
    }
    return {};
}

CInputFile::Opened::~Opened() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

CInputFile::Opened::Opened(Opened&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), outcome_(std::move(other.outcome_)) {}

CInputFile::Opened& CInputFile::Opened::operator=(Opened&& other) noexcept {
    if (this != &other) {
        // The held descriptor is closed before the other's is taken. The self-check keeps an
        // object from closing its own descriptor.
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        outcome_ = std::move(other.outcome_);
    }
    return *this;
}

namespace {

// The checks a file must pass, on a look at the name before it is opened and on the open
// descriptor; empty when it passes.
std::string Why(const struct stat& info, std::size_t limit, CInputFile::Links links) {
    // The order is type, then ownership, then size, so a FIFO is reported as a FIFO and never as
    // too large.
    if (!S_ISREG(info.st_mode)) {
        return CInputFile::DescribeType(info.st_mode);
    }
    if (links == CInputFile::Links::OwnOnly) {
        if (std::string why = CInputFile::WhyNotOwn(info.st_uid, info.st_nlink); !why.empty()) {
            return why;
        }
    }
    if (static_cast<std::uintmax_t>(info.st_size) > limit) {
        return TooLarge(limit);
    }
    return {};
}

}  // namespace

CInputFile::Opened CInputFile::Open(const std::filesystem::path& path, std::size_t limit,
                                    Links links) {
    Opened opened;
    // A look before the open, so that a device or FIFO is refused without being opened at
    // all (opening some devices does something); the fstat after the open is what counts.
    struct stat info {};
    const int looked =
        links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (looked != 0) {
        const int error = errno;
        struct stat link {};
        // stat gives ENOENT both for a name that is absent and for a link whose target is gone.
        // The extra lstat tells these apart, so only a truly absent name counts as Missing.
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            opened.outcome_ =
                Refuse(path, "it is a symbolic link to a file that does not exist", ENOENT);
        } else if (error == ENOENT) {
            opened.outcome_.status = Status::Missing;
            opened.outcome_.reason = "the file does not exist";
            opened.outcome_.error = path.string() + ": " + opened.outcome_.reason;
            opened.outcome_.systemCode = ENOENT;
        } else if (error == ELOOP) {
            opened.outcome_ = Refuse(path, "its symbolic links go round in a loop", error);
        } else {
            opened.outcome_ = Refuse(path, std::strerror(error), error);
        }
        return opened;
    }
    if (std::string why = Why(info, limit, links); !why.empty()) {
        opened.outcome_ = Refuse(path, why);
        return opened;
    }

    // O_NONBLOCK keeps a FIFO that appeared after the look from stalling the open. O_NOCTTY stops
    // a terminal from becoming the controlling one. O_CLOEXEC keeps the descriptor out of child
    // programs.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links != Links::Follow) {
        flags |= O_NOFOLLOW;
    }
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        // With O_NOFOLLOW, a link as the last part of the name fails with ELOOP. Here that means a
        // link appeared after the lstat, so it is reported as a link and not as a loop.
        if (error == ELOOP && links != Links::Follow) {
            opened.outcome_ = Refuse(path, DescribeType(S_IFLNK), error);
        } else {
            opened.outcome_ = Refuse(path, std::strerror(error), error);
        }
        return opened;
    }
    Descriptor file(fd);
    // The name may have been swapped for something else between the look and the open.
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        opened.outcome_ = Refuse(path, std::strerror(error), error);
        return opened;
    }
    // The checks are repeated on the file actually opened; every refusal from here on closes it
    // through the guard.
    if (std::string why = Why(info, limit, links); !why.empty()) {
        opened.outcome_ = Refuse(path, why);
        return opened;
    }
    // Only after every check has passed does the descriptor leave the guard and pass to the
    // caller.
    opened.fd_ = file.Release();
    opened.size_ = static_cast<std::uint64_t>(info.st_size);
    opened.outcome_.status = Status::Read;
    opened.outcome_.mode = info.st_mode;
    opened.outcome_.owner = info.st_uid;
    return opened;
}

CInputFile::Result CInputFile::Read(const std::filesystem::path& path, std::size_t limit,
                                    Links links) {
    Opened opened = Open(path, limit, links);
    if (!opened.Ok()) {
        return std::move(opened.outcome_);
    }
    const int fd = opened.Descriptor();
    Result result = std::move(opened.outcome_);
    // The buffer starts at the opened size plus one, so an unchanged file is read in one pass and
    // the spare byte finds the end of the file.
    result.contents.resize(static_cast<std::size_t>(opened.Size()) + 1);
    std::size_t done = 0;
    // One byte beyond the cap tells a file that grew past it since the fstat.
    while (done <= limit) {
        if (done == result.contents.size()) {
            // When the buffer is full it grows to twice its size plus 4096, never beyond limit +
            // 1. For a file that was empty when opened, the buffer of 1 becomes 4098.
            result.contents.resize(std::min(limit + 1, result.contents.size() * 2 + 4096));
        }
        const ssize_t got =
            ::read(fd, result.contents.data() + done, result.contents.size() - done);
        if (got < 0) {
            const int error = errno;
            // An interrupted or would-block read is retried instead of failing the whole read.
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
    // Reaching limit + 1 bytes means the file holds more than the cap allows, even if it grew
    // after fstat.
    if (done > limit) {
        return Refuse(path, TooLarge(limit));
    }
    // Trims the buffer to the bytes actually read.
    result.contents.resize(done);
    return result;
}
