#pragma once

#include <cstdio>
#include <filesystem>
#include <span>

#include "commands/CMsgBuffer.h"

// A file that hxd118ctl writes: the bytes go to a temporary file beside the target, which
// replaces the target only when Commit is called. A failed or interrupted command thus
// never leaves a truncated file under the wanted name, nor destroys an older one.
// Failures throw std::runtime_error naming the file.
class CCtlOutputFile {
public:
    explicit CCtlOutputFile(std::filesystem::path target);
    ~CCtlOutputFile();
    CCtlOutputFile(const CCtlOutputFile&) = delete;
    CCtlOutputFile& operator=(const CCtlOutputFile&) = delete;

    void Write(std::span<const Byte> bytes);
    // Flushes, closes and renames the temporary file to the target.
    void Commit();

    const std::filesystem::path& Target() const { return target_; }

private:
    [[noreturn]] void Fail(const char* what) const;

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
};
