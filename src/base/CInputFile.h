#pragma once

#include <cstddef>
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
        Refuse,  // a link is refused: for files in the tool's own folders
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
        // The file's mode bits (type and permissions) when it was read.
        unsigned mode = 0;

        bool Ok() const { return status == Status::Read; }
    };

    static Result Read(const std::filesystem::path& path, std::size_t limit,
                       Links links = Links::Follow);

    // "it is a folder", "it is a FIFO (named pipe)", ...: what a file of this mode is, for
    // messages about files that are not regular.
    static std::string DescribeType(unsigned mode);
};
