#pragma once

#include <filesystem>
#include <vector>

// Files that belong together: each is written under a staging name of its own beside its
// target and moved over the target only when every file of the set was written. A set that
// is destroyed before Commit removes its staged files, so a failed run leaves none of them
// behind and no earlier file of the same name is touched. A staged file is removed too when
// SIGINT or SIGTERM ends the process, and one that a killed process of ours left behind is
// removed when the same target is staged again.
//
// The targets are names the tool picks itself (side files beside a dump, in the working and
// temporary folders), not names the user gave: only nothing, or a regular file of this user
// with no other name, is replaced there. A symbolic link, FIFO, device or folder, another
// user's file or a file with another name (hard link) under a target is refused with the
// reason, before anything is staged for it and again before the move: the move would
// replace what was planted as if it were ours, or part a hard link from its other names.
class CStagedFileSet {
public:
    CStagedFileSet() = default;
    ~CStagedFileSet();
    CStagedFileSet(const CStagedFileSet&) = delete;
    CStagedFileSet& operator=(const CStagedFileSet&) = delete;

    // The name to write target's contents to: a hidden empty file of this process in the
    // target's folder, made here so that nothing else can stand under the name. Throws
    // std::runtime_error naming the target when it may not be replaced (see above).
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
