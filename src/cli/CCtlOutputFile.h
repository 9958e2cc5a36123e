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
    // Replaces the target with the bytes written. A run asked to stop (Ctrl+C) replaces
    // nothing: the old file stays, and the error says so.
    void Commit();

    // What an interrupted run says of a file it did not replace: that the old one stays, or
    // that nothing was written at that name.
    static std::string KeptAsItWas(const std::filesystem::path& target);

    // For writers of a file format that fill it themselves.
    CAtomicFileWriter& Writer() { return writer_; }

    // The path as given.
    const std::filesystem::path& Target() const { return target_; }

private:
    [[noreturn]] void Fail() const;

    std::filesystem::path target_;
    CAtomicFileWriter writer_;
};
