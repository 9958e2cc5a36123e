#include "qa/CLineResultsFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/CInputFile.h"
#include "base/CToolIniFile.h"
#include "qa/CLineRecordJson.h"

namespace {

// Closes the descriptor on every way out; closing also lets go of the lock.
class CDescriptor {
public:
    explicit CDescriptor(int fd) : fd_(fd) {}
    ~CDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void FailResultsFile(const std::filesystem::path& file, const std::string& why) {
    throw std::runtime_error("Line results file " + file.string() + ": " + why);
}

[[noreturn]] void FailWithErrno(const std::filesystem::path& file, const char* what, int error) {
    FailResultsFile(file, std::string(what) + ": " + std::strerror(error));
}

// Writes all of text at the end of the file; false with errno set when a write fails.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

void CLineResultsFile::Append(const std::filesystem::path& file, const CLineRecord& record) {
    std::string text = CLineRecordJson::ToLine(record) + "\n";

    // The file is the operator's choice, so a link is followed as for the tool's other
    // output files. O_NONBLOCK keeps a FIFO without a reader from stalling the open; it is
    // refused below with anything else that is not a regular file.
    int fd = -1;
    do {
        fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                    0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FailWithErrno(file, "cannot open it", errno);
    }
    CDescriptor descriptor(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        FailWithErrno(file, "cannot examine it", errno);
    }
    if (!S_ISREG(info.st_mode)) {
        FailResultsFile(file, CInputFile::DescribeType(info.st_mode));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    // Every writer of the file (this tool at other stations too) takes the lock for its whole
    // append, so records never interleave and the repair below sees a settled end.
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        FailWithErrno(file, "cannot lock it", errno);
    }
    if (::fstat(fd, &info) != 0) {
        FailWithErrno(file, "cannot examine it", errno);
    }
    const off_t sizeBefore = info.st_size;
    if (sizeBefore > 0) {
        char last = '\n';
        ssize_t got = -1;
        do {
            got = ::pread(fd, &last, 1, sizeBefore - 1);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            FailWithErrno(file, "cannot read its end", errno);
        }
        if (got == 1 && last != '\n') {
            // A writer that died left its last line open: end it, so this record stays whole.
            text.insert(text.begin(), '\n');
        }
    }

    if (!WriteAll(fd, text)) {
        const int error = errno;
        // Take back what part of the line got written: no half record stays behind.
        if (::ftruncate(fd, sizeBefore) != 0) {
            const int truncateError = errno;
            FailResultsFile(file, std::string("cannot write the record: ") + std::strerror(error) +
                           "; a part of it stays at the end (" + std::strerror(truncateError) +
                           ")");
        }
        FailWithErrno(file, "cannot write the record", error);
    }
    // The record counts for the line once it is on the disk, not in a cache that a power
    // cut at the station would lose.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const int error = errno;
        // Not known to be kept: take it back, so that trying again does not count it twice.
        if (::ftruncate(fd, sizeBefore) != 0) {
            FailResultsFile(file, std::string("cannot flush it to the disk: ") + std::strerror(error));
        }
        FailWithErrno(file, "cannot flush it to the disk", error);
    }
}

void CLineResultsFile::CheckAppendable(const std::filesystem::path& file) {
    int fd = -1;
    do {
        fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        CDescriptor descriptor(fd);
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            FailWithErrno(file, "cannot examine it", errno);
        }
        if (!S_ISREG(info.st_mode)) {
            FailResultsFile(file, CInputFile::DescribeType(info.st_mode));
        }
        return;
    }
    // A FIFO without a reader answers ENXIO to a non-blocking open for writing: no file for
    // records either.
    if (errno != ENOENT) {
        FailWithErrno(file, "cannot open it", errno);
    }
    // Append creates it; that needs its folder (and answers EROFS on a read-only disk).
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        FailWithErrno(file, "cannot create it", errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        FailWithErrno(file, "cannot create it", ENOTDIR);
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        FailWithErrno(file, "cannot create it", errno);
    }
}

std::filesystem::path CLineResultsFile::FromToolIni(const CToolIniFile& ini) {
    const std::string value = ini.ReadString("Line Results", "File", "");
    if (value.empty()) {
        return {};
    }
    std::filesystem::path file(value);
    // A relative name means the folder of the INI file, not wherever the tool was started.
    if (file.is_relative() && !ini.Path().empty()) {
        file = ini.Path().parent_path() / file;
    }
    return file;
}
