#include "platform/CAtomicFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>
#include <system_error>

#include "base/CInputFile.h"
#include "base/COwnFile.h"
#include "platform/CTemporaryFileCleanup.h"
#include "platform/LeftoverFiles.h"

namespace {

// As many links as the kernel itself follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

// ".NAME." + pid + "." ...: the temporary names of one target start like this.
std::string TemporaryPrefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + ".";
}

constexpr std::string_view kTemporarySuffix = ".tmp";

// A hidden name beside the target that no other writer picks: process id, a per-process
// counter and a random part. O_EXCL makes a clash (or a planted link) fail instead of
// being used. The process id lets a later writer tell a leftover from a live one.
std::filesystem::path TemporaryName(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 random{std::random_device{}()};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "%ld.%u.%08x", static_cast<long>(::getpid()),
                  counter.fetch_add(1), static_cast<unsigned>(random()));
    return target.parent_path() /
           (TemporaryPrefix(target) + suffix + std::string(kTemporarySuffix));
}

// The process id in a temporary name of this target; 0 when the name is not one.
long TemporaryOwner(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() + kTemporarySuffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - kTemporarySuffix.size(), kTemporarySuffix.size(),
                     kTemporarySuffix) != 0) {
        return 0;
    }
    long pid = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, pid);
    if (error != std::errc() || end == first || *end != '.' || pid <= 0) {
        return 0;
    }
    return pid;
}

// Leftovers of this target from writers of ours killed before they could clean up.
void RemoveStaleTemporaries(const std::filesystem::path& target) {
    const std::string prefix = TemporaryPrefix(target);
    leftovers::RemoveOfEndedProcesses(
        target, [&prefix](const std::string& name) { return TemporaryOwner(name, prefix); });
}

// Follows symbolic links from path to the name that is not one (or does not exist yet).
// False with errno set when a link cannot be read or they go round in a loop.
bool FollowLinks(std::filesystem::path& path) {
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            return errno == ENOENT;
        }
        if (!S_ISLNK(info.st_mode)) {
            return true;
        }
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t size = ::readlink(path.c_str(), link.data(), link.size());
        if (size < 0) {
            return false;
        }
        if (static_cast<std::size_t>(size) >= link.size()) {
            errno = ENAMETOOLONG;  // the link changed while it was read
            return false;
        }
        link.resize(static_cast<std::size_t>(size));
        const std::filesystem::path next(link);
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    errno = ELOOP;
    return false;
}

}  // namespace

CAtomicFileWriter::CAtomicFileWriter(std::filesystem::path target, Links links, Access access)
    : given_(std::move(target)), target_(given_), access_(access) {
    struct stat info {};
    if (links == Links::Refuse) {
        if (::lstat(target_.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            FailWith(given_.string() +
                     ": cannot write: it is a symbolic link, which is not "
                     "followed in the tool's own folders");
            return;
        }
    } else if (!FollowLinks(target_)) {
        Fail("cannot follow the link", errno);
        return;
    }
    if (::stat(target_.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            Fail("cannot create", errno);
            return;
        }
        OpenTemporary(nullptr);
    } else if (S_ISREG(info.st_mode)) {
        if ((info.st_mode & 0222) == 0) {
            FailWith(given_.string() + ": cannot write: the file is read-only");
        } else if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
            Fail("cannot write", errno);
        } else if (info.st_nlink > 1) {
            FailWith(given_.string() +
                     ": cannot write: the file has other names (hard links), which replacing "
                     "it would part from it; remove them or write to another name");
        } else {
            OpenTemporary(&info);
        }
    } else if (links == Links::Refuse) {
        FailWith(given_.string() + ": cannot write: " + CInputFile::DescribeType(info.st_mode));
    } else if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
        OpenInPlace();
    } else if (S_ISDIR(info.st_mode)) {
        FailWith(given_.string() + ": cannot write: it is a folder");
    } else {
        FailWith(given_.string() + ": cannot write: not a regular file, character device or pipe");
    }
}

CAtomicFileWriter::~CAtomicFileWriter() {
    Discard();
}

void CAtomicFileWriter::OpenTemporary(const struct stat* replaced) {
    RemoveStaleTemporaries(target_);
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary_ = TemporaryName(target_);
        // Registered before it exists, so that no moment is left in which a signal would
        // leave it behind.
        cleanupSlot_ = CTemporaryFileCleanup::Register(temporary_);
        // A new file takes the user's usual permissions; one that replaces a file starts
        // private and takes the old file's below, before any byte is written.
        const bool startsPrivate = replaced != nullptr || access_ == Access::Private;
        COwnFile file(temporary_, COwnFile::Access::CreateNew, startsPrivate ? 0600 : 0666);
        if (file.IsOpen()) {
            fd_ = file.Release();
            if (replaced != nullptr) {
                KeepOwnerAndPermissions(*replaced);
            }
            return;
        }
        const int errorNumber = file.SystemCode();
        CTemporaryFileCleanup::Unregister(cleanupSlot_);
        cleanupSlot_ = -1;
        if (errorNumber != EEXIST) {
            temporary_.clear();
            if (errorNumber == 0) {
                FailWith(file.Error());
            } else {
                Fail("cannot create", errorNumber);
            }
            return;
        }
    }
    temporary_.clear();
    Fail("cannot create", EEXIST);
}

void CAtomicFileWriter::KeepOwnerAndPermissions(const struct stat& replaced) {
    // Set-user and set-group bits are not carried over: the file gets new contents.
    mode_t mode = replaced.st_mode & 0777;
    if (access_ == Access::Private) {
        mode = 0600;
    }
    // Root may give the file back to its owner and group; another user may keep the group
    // when it is one of theirs. When the group cannot be kept, its permissions would go to
    // the user's own group, which never had them: they are dropped.
    if (::fchown(fd_, replaced.st_uid, replaced.st_gid) != 0 &&
        ::fchown(fd_, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
        struct stat now {};
        if (::fstat(fd_, &now) != 0 || now.st_gid != replaced.st_gid) {
            mode &= ~static_cast<mode_t>(S_IRWXG);
        }
    }
    ::fchmod(fd_, mode);
}

void CAtomicFileWriter::OpenInPlace() {
    inPlace_ = true;
    do {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        Fail("cannot open", errno);
    }
}

void CAtomicFileWriter::Fail(const std::string& what, int errorNumber) {
    FailWith(given_.string() + ": " + what + ": " + std::strerror(errorNumber));
}

void CAtomicFileWriter::FailWith(const std::string& text) {
    if (error_.empty()) {
        error_ = text;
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
    CTemporaryFileCleanup::Unregister(cleanupSlot_);
    cleanupSlot_ = -1;
}

bool CAtomicFileWriter::Write(const void* data, std::size_t size) {
    if (fd_ < 0 || !error_.empty()) {
        FailWith(given_.string() + ": the file is already closed");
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

bool CAtomicFileWriter::Finish() {
    if (finished_ && error_.empty()) {
        return true;
    }
    if (fd_ < 0 || !error_.empty()) {
        FailWith(given_.string() + ": the file is already closed");
        Discard();
        return false;
    }
    // The data must be on the disk before the name points at it, or a crash right after
    // the rename can leave an empty file where the old one was.
    if (!inPlace_ && ::fsync(fd_) != 0) {
        Fail("cannot write", errno);
        Discard();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        Fail("cannot write", errno);
        Discard();
        return false;
    }
    finished_ = true;
    return true;
}

bool CAtomicFileWriter::Commit() {
    if (!Finish()) {
        return false;
    }
    if (inPlace_) {
        return true;
    }
    if (temporary_.empty()) {
        FailWith(given_.string() + ": the file is already closed");
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Fail("cannot replace", errno);
        Discard();
        return false;
    }
    temporary_.clear();
    CTemporaryFileCleanup::Unregister(cleanupSlot_);
    cleanupSlot_ = -1;
    return true;
}
