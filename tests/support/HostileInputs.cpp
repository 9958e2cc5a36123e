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

long PeakMemoryMb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace HostileInputs
