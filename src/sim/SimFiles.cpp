#include "sim/SimFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "base/CInputFile.h"
#include "base/COwnFile.h"

namespace {

// A name no other writer picks; the exclusive create makes a clash fail instead of being used.
std::string RandomSuffix() {
    static thread_local std::mt19937 random{std::random_device{}()};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    return suffix;
}

// Puts temp in the place of path in one step. A regular file there is exchanged with temp and
// then removed: replacing an existing file by rename makes some file systems (ext4) write the
// new file out at once, which for a flash block rewritten a thousand times in a firmware load
// costs seconds on a disk; the exchange is just as atomic for a reader or a killed process.
// Anything else under the name (none, a link, a folder) is left to rename, which refuses a
// folder as before. False with errno set when it failed; temp is then gone.
bool Replace(const std::filesystem::path& temp, const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        if (::unlink(temp.c_str()) == 0) {
            return true;
        }
        // What was exchanged in meanwhile cannot be removed: it goes back where it was.
        const int error = errno;
        ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) == 0) {
        return true;
    }
    const int error = errno;
    ::unlink(temp.c_str());
    errno = error;
    return false;
}

}  // namespace

namespace SimFiles {

void WriteAtomically(const std::filesystem::path& path, std::span<const Byte> bytes) {
    // The rename below never writes through what stands there, but it would quietly drop a
    // hard link's other name from the state or replace a planted FIFO as if it were ours.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        std::string why = S_ISREG(info.st_mode) ? CInputFile::WhyNotOwn(info.st_uid, info.st_nlink)
                                                : CInputFile::DescribeType(info.st_mode);
        if (!why.empty()) {
            throw std::runtime_error("cannot replace simulator state " + path.string() + ": " +
                                     why);
        }
    }
    // A name of its own for every writer: two processes saving the same folder at once must
    // not write into, or rename away, each other's temporary file.
    std::filesystem::path temp;
    COwnFile file;
    for (int attempt = 0; attempt < 16 && !file.IsOpen(); ++attempt) {
        temp = path.string() + ".tmp." + RandomSuffix();
        file = COwnFile(temp, COwnFile::Access::CreateNew, 0644);
        if (!file.IsOpen() && file.SystemCode() != EEXIST) {
            break;
        }
    }
    if (!file.IsOpen()) {
        throw std::runtime_error("cannot write " + file.Error());
    }
    const int fd = file.Release();
    ::fchmod(fd, 0644);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(error));
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!Replace(temp, path)) {
        const int error = errno;
        throw std::runtime_error("cannot replace " + path.string() + ": " + std::strerror(error));
    }
}

void WriteAtomically(const std::filesystem::path& path, const std::string& text) {
    WriteAtomically(path,
                    std::span<const Byte>(reinterpret_cast<const Byte*>(text.data()), text.size()));
}

std::optional<std::string> ReadText(const std::filesystem::path& path, std::size_t limit) {
    CInputFile::Result file = CInputFile::Read(path, limit, CInputFile::Links::OwnOnly);
    if (file.status == CInputFile::Status::Missing) {
        return std::nullopt;
    }
    if (!file.Ok()) {
        throw std::runtime_error("simulator state " + file.error);
    }
    return std::move(file.contents);
}

}  // namespace SimFiles
