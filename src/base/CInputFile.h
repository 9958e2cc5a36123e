#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// Reads a whole input file into memory, for every file the tool takes in: firmware files,
// key files, profiles and INI files, translations, simulator configurations, operator and
// state files. Only a regular file is read. A folder, device, FIFO, socket or a link to
// nothing is refused with a message that names the file and says what it is, without
// waiting on it: a FIFO without a writer or a terminal cannot stall the open. The size is
// capped by the caller at what that kind of file can sensibly hold, so /dev/zero or a
// huge file cannot eat the memory; no more than the cap and one byte is ever read.
class CInputFile {
public:
    // The whole flash is about 1.1 MB. As S-records with a single data byte per S3 line and
    // CR LF, the longest sensible spelling, that is about 20 MB of text; ordinary files with
    // 16 or 32 bytes a line are 2 to 3 MB.
    static constexpr std::size_t kFirmwareLimit = 32u << 20;
    // Files that hold flash contents (adjustment data): the whole flash is about 1.1 MB.
    static constexpr std::size_t kFlashFileLimit = 2u << 20;
    // A key file holds one short line.
    static constexpr std::size_t kKeyLimit = 4u << 10;
    // Profiles and INI files hold a few dozen settings; a megabyte is far beyond any of them.
    static constexpr std::size_t kIniLimit = 1u << 20;
    // The translation tables hold a few hundred texts per language (about 10 kB today).
    static constexpr std::size_t kLocalisationLimit = 4u << 20;
    // Simulator configurations and operator files are small JSON or text documents.
    static constexpr std::size_t kSimConfigLimit = 4u << 20;
    // Simulator state files: the largest is a copy of the flash or the RAM (a few MB at most).
    static constexpr std::size_t kSimStateLimit = 64u << 20;

    enum class Status {
        Read,     // Contents hold the whole file
        Missing,  // there is no file of that name (and no link either)
        Refused,  // there is something, but it is not a readable regular file within the cap
    };

    enum class Links {
        Follow,  // a symbolic link is read through, as for any file the user names
        Refuse,  // a link is refused
        // For every file the tool did not make itself in this run that lies in a folder
        // others may write or plant in (the temporary, run, desktop, state and
        // configuration folders): a link is refused, and the file must belong to this user
        // and have no other name (hard link), so that nothing put there by someone else is
        // taken for the tool's own.
        OwnOnly,
    };

    struct Result {
        Status status = Status::Missing;
        std::string contents;
        // For Missing and Refused: "<file>: <why>", naming the file as it was given.
        std::string error;
        // The <why> of the error alone.
        std::string reason;
        // The system's error number for a failed open or read, 0 when the refusal is ours.
        int systemCode = 0;
        // The file's mode bits (type and permissions) and owner when it was read.
        unsigned mode = 0;
        unsigned owner = 0;

        bool Ok() const { return status == Status::Read; }
    };

    static Result Read(const std::filesystem::path& path, std::size_t limit,
                       Links links = Links::Follow);

    // A file opened after the same checks, for a caller that streams it rather than holding
    // it whole (a support bundle copies traces of many MB). The checks are made on the open
    // descriptor, so the name cannot be swapped between the check and the read. Closes the
    // descriptor when it dies.
    class Opened {
    public:
        Opened() = default;
        ~Opened();
        Opened(Opened&& other) noexcept;
        Opened& operator=(Opened&& other) noexcept;
        Opened(const Opened&) = delete;
        Opened& operator=(const Opened&) = delete;

        bool Ok() const { return fd_ >= 0; }
        int Descriptor() const { return fd_; }
        // The size when it was opened; a reader takes no more than this.
        std::uint64_t Size() const { return size_; }
        // Status, error, reason, system code, mode and owner as Read gives them; no contents.
        const Result& Outcome() const { return outcome_; }

    private:
        friend class CInputFile;
        int fd_ = -1;
        std::uint64_t size_ = 0;
        Result outcome_;
    };
    static Opened Open(const std::filesystem::path& path, std::size_t limit,
                       Links links = Links::Follow);

    // "it is a folder", "it is a FIFO (named pipe)", ...: what a file of this mode is, for
    // messages about files that are not regular.
    static std::string DescribeType(unsigned mode);
    // Why a regular file of this owner and link count is not the user's own file ("it
    // belongs to another user", "it has another name (a hard link)"); empty when it is.
    static std::string WhyNotOwn(unsigned owner, std::uint64_t links);
};
