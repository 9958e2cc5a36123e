#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// Writes a file so that it appears whole or not at all: the bytes go to a new private file
// beside the target, which replaces the target only when every write succeeded. A writer
// that is destroyed without a successful Commit removes what it wrote, so a failed save
// never leaves a partial file behind and never damages a file that was there before.
class CAtomicFileWriter {
public:
    // Creates the temporary file; check IsOpen (or Error) before writing.
    explicit CAtomicFileWriter(std::filesystem::path target);
    ~CAtomicFileWriter();
    CAtomicFileWriter(const CAtomicFileWriter&) = delete;
    CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Appends the bytes; false when they could not all be written. After a failure every
    // further write fails too and Commit refuses.
    bool Write(const void* data, std::size_t size);
    // Closes the file and moves it over the target. False (and nothing at the target
    // changed) when anything went wrong on the way.
    bool Commit();

    // What went wrong, naming the file and the system's reason; empty while all is well.
    const std::string& Error() const { return error_; }

private:
    void Fail(const std::string& what, int errorNumber);
    void Discard();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    std::string error_;
};
