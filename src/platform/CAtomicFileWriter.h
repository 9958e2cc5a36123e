#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string>

// Writes a file so that it appears whole or not at all: the bytes go to a new hidden file
// beside the target, which replaces the target only when every write succeeded. A writer
// that is destroyed without a successful Commit removes what it wrote, so a failed save
// never leaves a partial file behind and never damages a file that was there before.
//
// What the target is decides how it is written:
// - a regular file, or nothing yet: replaced as above;
// - a symbolic link: followed (also when dangling), and the file it leads to is written
//   as above, so the link stays a link; in the tool's own folders (profile, temporary and
//   state folders), where a link can only have been planted, it is refused instead;
// - a character device or a FIFO (/dev/null, a pipe to another program): written in
//   place, as any Unix tool does; there is nothing to replace, so a failure there can
//   leave part of the bytes written;
// - anything else (a folder, a block device, a socket): refused with a message.
//
// A file that is replaced keeps its permissions, and its owner and group where the process
// may set them; permissions that would reach a group the file did not have are dropped, so
// that replacing a file never opens it to more people. A file the user may not write is
// refused, also for root: a file without any write permission is read-only to the tool. A
// file with more than one name (a hard link) is refused: replacing it would part it from
// its other names without a word, and writing it in place could leave it half written.
//
// Temporary files are registered with CTemporaryFileCleanup, so that SIGINT and SIGTERM
// do not leave them behind; ones left by a process that was killed outright are removed by
// the next writer to the same target.
class CAtomicFileWriter {
public:
    // Opens the file to write; check IsOpen (or Error) before writing.
    enum class Links {
        Follow,  // a file the user names: a link leads to the file written
        Refuse,  // a file in one of the tool's own folders: a link is refused
    };

    enum class Access {
        Usual,    // a new file takes the user's usual permissions, a replaced one keeps its own
        Private,  // the file is the user's alone (0600), new or replaced: it holds customer data
    };

    explicit CAtomicFileWriter(std::filesystem::path target, Links links = Links::Follow,
                               Access access = Access::Usual);
    ~CAtomicFileWriter();
    CAtomicFileWriter(const CAtomicFileWriter&) = delete;
    CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Appends the bytes; false when they could not all be written. After a failure every
    // further write fails too and Commit refuses.
    bool Write(const void* data, std::size_t size);
    // Flushes the bytes to the disk and closes the file, without replacing the target yet;
    // for files that belong together (both sides of a sheet), finish each before
    // committing any. Commit does it when it was not done.
    bool Finish();
    // Moves the file over the target. False (and nothing at the target changed) when
    // anything went wrong on the way.
    bool Commit();

    // The file the bytes end up in: the target, with any symbolic links followed.
    const std::filesystem::path& Target() const { return target_; }
    // Whether the bytes go straight into a device or pipe.
    bool WritesInPlace() const { return inPlace_; }

    // What went wrong, naming the file and the system's reason; empty while all is well.
    const std::string& Error() const { return error_; }

private:
    void OpenTemporary(const struct stat* replaced);
    void KeepOwnerAndPermissions(const struct stat& replaced);
    void OpenInPlace();
    void Fail(const std::string& what, int errorNumber);
    void FailWith(const std::string& text);
    void Discard();

    std::filesystem::path given_;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    int cleanupSlot_ = -1;
    bool inPlace_ = false;
    bool finished_ = false;
    Access access_ = Access::Usual;
    std::string error_;
};
