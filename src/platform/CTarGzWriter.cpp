/*
 * Writes a gzip tar archive by streaming libarchive's compressed output into a CAtomicFileWriter
 * through WriteCallback. The constructor opens the file writer and starts the archive, Header and
 * Data add members, and Commit closes the archive before committing the file. Every libarchive or
 * write error goes through Fail, which sets failed_ and throws, after which Header and Commit
 * refuse. The destructor only sets abandoned_; archive_ is then destroyed before file_, so the
 * close its deleter performs sends bytes the callback drops, and the file writer is left
 * uncommitted.
 */
#include "platform/CTarGzWriter.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/CInterruptFlag.h"

namespace {

// Deletes an archive entry when it goes out of scope.
struct EntryDeleter {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

}  // namespace

CTarGzWriter::CTarGzWriter(std::filesystem::path target, std::time_t mtime)
    : target_(std::move(target)),
      mtime_(mtime),
      file_(target_, CAtomicFileWriter::Links::Follow, CAtomicFileWriter::Access::Private) {
    if (!file_.IsOpen()) {
        throw std::runtime_error(file_.Error());
    }
    if (file_.WritesInPlace()) {
        // A device or pipe cannot be written whole or not at all.
        throw std::runtime_error(target_.string() +
                                 ": cannot write: the bundle must go to a regular file");
    }
    archive_.reset(archive_write_new());
    if (archive_ == nullptr) {
        throw std::runtime_error(target_.string() + ": cannot write: out of memory");
    }
    // The archive gets this object as client data and WriteCallback as its only callback, with no
    // open or close callbacks, so every compressed block ends in file_.
    if (archive_write_set_format_pax_restricted(archive_.get()) != ARCHIVE_OK ||
        archive_write_add_filter_gzip(archive_.get()) != ARCHIVE_OK ||
        archive_write_open2(archive_.get(), this, nullptr, &CTarGzWriter::WriteCallback, nullptr,
                            nullptr) != ARCHIVE_OK) {
        Fail("cannot start the archive");
    }
}

CTarGzWriter::~CTarGzWriter() {
    // Not committed: whatever the archive still writes is dropped, and the file writer
    // removes what was written.
    abandoned_ = true;
}

void CTarGzWriter::ArchiveDeleter::operator()(struct archive* archive) const {
    // Closed before it is freed, also after a failure: only closing ends the compressor, and
    // freeing an archive that was not closed leaves the compressor's memory behind.
    archive_write_close(archive);
    archive_write_free(archive);
}

long CTarGzWriter::WriteCallback(struct archive* archive, void* self, const void* bytes,
                                 std::size_t size) {
    auto* writer = static_cast<CTarGzWriter*>(self);
    // Claiming every byte written lets the close in ArchiveDeleter finish without an error while
    // the output is thrown away.
    if (writer->abandoned_) {
        return static_cast<long>(size);
    }
    // Returning -1 makes the libarchive call in progress fail, and Fail then reports file_'s own
    // error rather than libarchive's.
    if (!writer->file_.Write(bytes, size)) {
        archive_set_error(archive, EIO, "%s", writer->file_.Error().c_str());
        return -1;
    }
    return static_cast<long>(size);
}

void CTarGzWriter::Fail(const std::string& what) {
    failed_ = true;
    // The file writer's error comes first, then libarchive's message prefixed with the target and
    // what, then the target and what alone.
    std::string reason = file_.Error();
    if (reason.empty() && archive_ != nullptr && archive_error_string(archive_.get()) != nullptr) {
        reason = target_.string() + ": " + what + ": " + archive_error_string(archive_.get());
    }
    if (reason.empty()) {
        reason = target_.string() + ": " + what;
    }
    throw std::runtime_error(reason);
}

void CTarGzWriter::Header(const std::string& name, unsigned mode, std::int64_t size, bool folder) {
    if (failed_) {
        throw std::runtime_error(target_.string() + ": the archive was abandoned");
    }
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry.get(), mode);
    // A folder always gets size 0, whatever size was passed; every member carries mtime_ with zero
    // nanoseconds.
    archive_entry_set_size(entry.get(), folder ? 0 : size);
    archive_entry_set_mtime(entry.get(), mtime_, 0);
    if (archive_write_header(archive_.get(), entry.get()) != ARCHIVE_OK) {
        Fail("cannot add " + name);
    }
}

void CTarGzWriter::Data(const void* bytes, std::size_t size) {
    // Writing nothing is skipped; a short count from archive_write_data counts as a failure like
    // an error does.
    if (size > 0 &&
        archive_write_data(archive_.get(), bytes, size) != static_cast<la_ssize_t>(size)) {
        Fail("cannot write");
    }
}

void CTarGzWriter::AddFolder(const std::string& name) {
    Header(name, 0700, 0, true);
}

void CTarGzWriter::AddFile(const std::string& name, std::string_view bytes) {
    Header(name, 0600, static_cast<std::int64_t>(bytes.size()), false);
    Data(bytes.data(), bytes.size());
}

CTarGzWriter::CopyResult CTarGzWriter::AddFileFrom(const std::string& name,
                                                   const std::filesystem::path& source,
                                                   std::size_t limit) {
    // When the open fails, no header has been written, so the archive is unchanged.
    const CInputFile::Opened file = CInputFile::Open(source, limit, CInputFile::Links::OwnOnly);
    if (!file.Ok()) {
        return {false, file.Outcome().error};
    }
    return AddFileFrom(name, source, file);
}

CTarGzWriter::CopyResult CTarGzWriter::AddFileFrom(const std::string& name,
                                                   const std::filesystem::path& source,
                                                   const CInputFile::Opened& file) {
    if (!file.Ok()) {
        return {false, file.Outcome().error};
    }
    const int fd = file.Descriptor();
    const std::uint64_t size = file.Size();
    std::string shortfall;
    // The header fixes the member's size at the size seen when the file was opened, so exactly
    // that many bytes must follow.
    Header(name, 0600, static_cast<std::int64_t>(size), false);
    std::vector<char> buffer(1 << 16);
    std::uint64_t done = 0;
    while (done < size) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
        // From the start whatever was read from the descriptor before (a check of its first
        // line), and never more than the size the header promised.
        const ssize_t got = ::pread(fd, buffer.data(), wanted, static_cast<off_t>(done));
        // Retried at the same offset, since nothing was read.
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        // A zero read or an error ends the real data. Example: size 100000, 65536 bytes read, then
        // 0: the buffer is zeroed, 34464 zero bytes follow, and the problem says only the first
        // 65536 of 100000 are real.
        if (got <= 0) {
            shortfall = source.string() + ": " +
                        (got < 0 ? std::string(std::strerror(errno))
                                 : std::string("the file shrank while it was copied")) +
                        "; only the first " + std::to_string(done) + " of " + std::to_string(size) +
                        " bytes are real, the rest are zero bytes";
            std::fill(buffer.begin(), buffer.end(), 0);
            while (done < size) {
                const auto fill =
                    static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
                Data(buffer.data(), fill);
                done += fill;
            }
            break;
        }
        Data(buffer.data(), static_cast<std::size_t>(got));
        done += static_cast<std::uint64_t>(got);
    }
    // Added is true even with a shortfall: the member is in the archive at its full length.
    return {true, shortfall};
}

void CTarGzWriter::Commit() {
    if (failed_) {
        throw std::runtime_error(target_.string() + ": the archive was abandoned");
    }
    if (archive_write_close(archive_.get()) != ARCHIVE_OK) {
        Fail("cannot finish the archive");
    }
    // Released first, so the deleter does not close or free it a second time.
    archive_write_free(archive_.release());
    // A run asked to stop replaces nothing: the old archive, if any, stays as it was.
    if (CInterruptFlag::Raised()) {
        failed_ = true;
        throw std::runtime_error(target_.string() + ": not written: the run was asked to stop");
    }
    if (!file_.Commit()) {
        failed_ = true;
        throw std::runtime_error(file_.Error());
    }
}
