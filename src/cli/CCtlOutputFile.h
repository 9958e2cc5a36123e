#pragma once

#include <filesystem>
#include <span>

#include "base/CMsgBuffer.h"
#include "platform/CAtomicFileWriter.h"

// A file that hxd118ctl writes, through CAtomicFileWriter: a regular file appears whole
// or not at all, a link is followed, a device or pipe is written in place, anything else
// is refused. Opening it checks the path, so a command opens its files before it starts
// anything on the scanner. Failures throw std::runtime_error naming the file.
class CCtlOutputFile {
public:
    explicit CCtlOutputFile(std::filesystem::path target);

    void Write(std::span<const Byte> bytes);
    // Flushes and closes the file without replacing the target yet (see
    // CAtomicFileWriter::Finish).
    void Finish();
    // Replaces the target with the bytes written.
    void Commit();

    // For writers of a file format that fill it themselves.
    CAtomicFileWriter& Writer() { return writer_; }

    // The path as given.
    const std::filesystem::path& Target() const { return target_; }

private:
    [[noreturn]] void Fail() const;

    std::filesystem::path target_;
    CAtomicFileWriter writer_;
};
