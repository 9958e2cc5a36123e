#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace leftovers {

// Removes the files beside target that writers of ours left when their process ended before
// it could clean up. ownerOf gives the process id that a file name carries, or 0 when the
// name is not one of ours. Only regular files of this user whose process is gone are touched;
// the caller's own process is never taken for gone.
void RemoveOfEndedProcesses(const std::filesystem::path& target,
                            const std::function<long(const std::string& name)>& ownerOf);

}  // namespace leftovers
