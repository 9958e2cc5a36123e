#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

// Opens a file that the tool or the simulator keeps in a folder of its own (a state,
// temporary or profile folder): lock files, logs, state files and their temporary copies.
// A name in such a folder may have been replaced by a symbolic link, a hard link to
// another file, a FIFO or a device, and writing through it would damage what it leads to.
// So the file is opened without following a link and without truncating it, and it is
// used only when it is a regular file of this user with no other name; only then is it
// emptied, when that was asked for. Anything else is refused with the reason.
class COwnFile {
public:
    enum class Access {
        ReadWrite,  // read and write in place, created when missing
        Append,     // every write goes to the end, created when missing
        Replace,    // created when missing, emptied once it is known to be ours
        CreateNew,  // a new file; fails when the name is taken (temporary files)
    };

    COwnFile() = default;
    COwnFile(const std::filesystem::path& path, Access access, mode_t permissions = 0600);
    ~COwnFile();
    COwnFile(COwnFile&& other) noexcept;
    COwnFile& operator=(COwnFile&& other) noexcept;
    COwnFile(const COwnFile&) = delete;
    COwnFile& operator=(const COwnFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // Hands the descriptor over to the caller, who closes it.
    int Release();
    // "<file>: <why>" when the open was refused or failed.
    const std::string& Error() const { return error_; }
    // The system's error number of a failed open, 0 when the refusal is ours.
    int SystemCode() const { return systemCode_; }

    // Writes all of the bytes (through EINTR and short writes).
    bool WriteAll(const void* data, std::size_t size);

private:
    void Refuse(const std::filesystem::path& path, const std::string& why, int systemCode);

    int fd_ = -1;
    std::string error_;
    int systemCode_ = 0;
};
