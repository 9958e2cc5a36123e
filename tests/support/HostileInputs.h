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

// What someone else may plant under a name in a folder they can write, beyond Make's cases:
// a symbolic link and a hard link to a file holding secret, and a file of another user
// (uid 65534; only made when the test runs as root, which may give a file away). Made in
// the given folder, beside the secret file itself ("secret.key").
std::vector<Case> MakePlanted(const std::filesystem::path& folder, const std::string& secret);

// The word a refusal of the case holds where no link is followed (the own-file checks): a
// link is refused as a link, whatever it leads to.
std::string OwnFileWhy(const Case& input);

// The process's peak resident memory so far, in MB.
long PeakMemoryMb();

}  // namespace HostileInputs
