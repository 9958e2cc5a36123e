#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Things that stand where a test's input file is expected but are no bounded regular file:
// a folder, a FIFO without a writer, /dev/zero (reached through a link in the test's own
// folder), a 300 MB sparse file and a link to nothing. Made inside the given folder.
namespace HostileInputs {

struct Case {
    std::string name;  // for the test's messages
    std::filesystem::path path;
    // A word the refusal must contain (the kind of thing it is, or that it is too large).
    std::string why;
};

std::vector<Case> Make(const std::filesystem::path& folder);

// The process's peak resident memory so far, in MB.
long PeakMemoryMb();

}  // namespace HostileInputs
