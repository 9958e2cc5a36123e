#include "support/HostileInputs.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace HostileInputs {

std::vector<Case> Make(const std::filesystem::path& folder) {
    std::vector<Case> cases;
    const auto dir = folder / "a-folder";
    // An existing folder is accepted here, since create_directory reports it without throwing.
    std::filesystem::create_directory(dir);
    cases.push_back({"folder", dir, "folder"});

    const auto fifo = folder / "a-fifo";
    if (::mkfifo(fifo.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo failed");
    }
    cases.push_back({"FIFO", fifo, "FIFO"});

    const auto zero = folder / "zero";
    std::filesystem::create_symlink("/dev/zero", zero);
    cases.push_back({"/dev/zero", zero, "device"});

    const auto large = folder / "large.bin";
    // 300L << 20 is 300 MiB (314572800 bytes); truncate extends the file without writing any data.
    if (::truncate(large.c_str(), 300L << 20) != 0) {
        // truncate(2) needs the file to exist.
        ::close(::creat(large.c_str(), 0600));
        if (::truncate(large.c_str(), 300L << 20) != 0) {
            throw std::runtime_error("truncate failed");
        }
    }
    cases.push_back({"300 MB file", large, "too large"});

    const auto dangling = folder / "dangling";
    std::filesystem::create_symlink(folder / "nothing-here", dangling);
    cases.push_back({"dangling link", dangling, "does not exist"});
    return cases;
}

std::vector<Case> MakePlanted(const std::filesystem::path& folder, const std::string& secret) {
    std::vector<Case> cases;
    const auto secretFile = folder / "secret.key";
    {
        const int fd = ::open(secretFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 ||
            ::write(fd, secret.data(), secret.size()) != static_cast<ssize_t>(secret.size())) {
            throw std::runtime_error("cannot write the secret file");
        }
        ::close(fd);
    }
    const auto symlink = folder / "planted-symlink";
    std::filesystem::create_symlink(secretFile, symlink);
    cases.push_back({"symbolic link", symlink, "symbolic link"});
    const auto hardlink = folder / "planted-hardlink";
    std::filesystem::create_hard_link(secretFile, hardlink);
    cases.push_back({"hard link", hardlink, "hard link"});
    // Giving a file to another user needs root, so without root this case is left out and callers
    // get two cases instead of three.
    if (::geteuid() == 0) {
        const auto foreign = folder / "planted-foreign";
        // Mode 0644 keeps the file readable after it is given to uid 65534.
        const int fd = ::open(foreign.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 ||
            ::write(fd, secret.data(), secret.size()) != static_cast<ssize_t>(secret.size())) {
            throw std::runtime_error("cannot write the foreign file");
        }
        ::close(fd);
        if (::chown(foreign.c_str(), 65534, 65534) != 0) {
            throw std::runtime_error("chown failed");
        }
        cases.push_back({"another user's file", foreign, "another user"});
    }
    return cases;
}

std::string OwnFileWhy(const Case& input) {
    // is_symlink looks at the link itself, so Make's /dev/zero and dangling cases, both links, get
    // "symbolic link" instead of their own word.
    return std::filesystem::is_symlink(input.path) ? "symbolic link" : input.why;
}

long PeakMemoryMb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss counts kilobytes; dividing by 1024 drops the remainder, so 2047 KB
    // reports 1.
    return usage.ru_maxrss / 1024;
}

}  // namespace HostileInputs
