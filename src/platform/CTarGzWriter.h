#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/CInputFile.h"
#include "platform/CAtomicFileWriter.h"

struct archive;

// Writes a gzip-compressed tar archive whole or not at all: the archive goes through
// CAtomicFileWriter, so the target appears (or is replaced) only when Commit succeeds, and
// is private to the user (0600) because what goes in is customer data. Its members are
// private too (files 0600, folders 0700) so that unpacking keeps them so.
//
// Failures throw std::runtime_error naming the archive; after one the archive is abandoned
// and nothing appears at the target.
class CTarGzWriter {
public:
    // mtime: the time every member carries.
    CTarGzWriter(std::filesystem::path target, std::time_t mtime);
    ~CTarGzWriter();
    CTarGzWriter(const CTarGzWriter&) = delete;
    CTarGzWriter& operator=(const CTarGzWriter&) = delete;

    void AddFolder(const std::string& name);
    void AddFile(const std::string& name, std::string_view bytes);

    // Copies a file into the archive as it is now, streamed rather than held in memory (a
    // trace can be large).
    struct CopyResult {
        bool added = false;   // false: the file could not be opened, and nothing was added
        std::string problem;  // why not, or what went wrong on the way; empty when all went well
    };
    // The file must pass the own-file checks (CInputFile::Links::OwnOnly: a regular file of
    // this user with one name, reached without a link, at most limit bytes): what goes into
    // a bundle comes from folders others may plant in, and must not carry what a planted
    // link or hard link leads to. A file that shrinks while it is copied is cut there and
    // filled with zero bytes to the length its header already promised, and the problem
    // says so; one that grows is copied to the size it had when it was opened.
    CopyResult AddFileFrom(const std::string& name, const std::filesystem::path& source,
                           std::size_t limit);
    // The same for a file opened (and checked) earlier.
    CopyResult AddFileFrom(const std::string& name, const std::filesystem::path& source,
                           const CInputFile::Opened& file);

    // Ends the archive and puts it at the target; not when the process was asked to stop
    // (CInterruptFlag): it then throws and the target stays as it was.
    void Commit();

    const std::filesystem::path& Target() const { return target_; }

private:
    void Header(const std::string& name, unsigned mode, std::int64_t size, bool folder);
    void Data(const void* bytes, std::size_t size);
    [[noreturn]] void Fail(const std::string& what);
    static long WriteCallback(struct archive*, void* self, const void* bytes, std::size_t size);

    struct ArchiveDeleter {
        void operator()(struct archive* archive) const;
    };

    std::filesystem::path target_;
    std::time_t mtime_;
    CAtomicFileWriter file_;
    // After file_: an abandoned archive is let go before the file it wrote to is removed.
    std::unique_ptr<struct archive, ArchiveDeleter> archive_;
    bool failed_ = false;
    // Set when the archive is let go without Commit: what it still writes is dropped.
    bool abandoned_ = false;
};
