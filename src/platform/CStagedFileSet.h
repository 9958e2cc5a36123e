#pragma once

#include <filesystem>
#include <vector>

// Files that belong together: each is written under a staging name of its own beside its
// target and moved over the target only when every file of the set was written. A set that
// is destroyed before Commit removes its staged files, so a failed run leaves none of them
// behind and no earlier file of the same name is touched. A staged file is removed too when
// SIGINT or SIGTERM ends the process, and one that a killed process of ours left behind is
// removed when the same target is staged again.
class CStagedFileSet {
public:
    CStagedFileSet() = default;
    ~CStagedFileSet();
    CStagedFileSet(const CStagedFileSet&) = delete;
    CStagedFileSet& operator=(const CStagedFileSet&) = delete;

    // The name to write target's contents to: a hidden empty file of this process in the
    // target's folder, made here so that nothing else can stand under the name.
    std::filesystem::path Stage(const std::filesystem::path& target);
    // Moves every staged file over its target, in the order staged, and returns the targets.
    // Throws std::runtime_error naming the file that could not be moved; the staged files
    // not yet moved are removed.
    std::vector<std::filesystem::path> Commit();

private:
    void Discard();

    struct File {
        std::filesystem::path staged;
        std::filesystem::path target;
        int cleanupSlot = -1;  // the signal cleanup's registration
    };
    std::vector<File> files_;
};
