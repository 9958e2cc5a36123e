#pragma once

// For targets whose parser reads a file by name: the input goes into a file of a private
// folder made once per process, so that the file's own checks (type, size, permissions) run
// as they do in the tool.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

class FuzzInputFile {
public:
    explicit FuzzInputFile(const char* name) {
        std::string pattern = (std::filesystem::temp_directory_path() / "hxd118-fuzz-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            __builtin_trap();
        }
        folder_ = pattern;
        path_ = folder_ / name;
    }
    ~FuzzInputFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    // Replaces the file's contents with the bytes; the path to read.
    const std::filesystem::path& Write(const std::uint8_t* data, std::size_t size) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            __builtin_trap();
        }
        for (std::size_t done = 0; done < size;) {
            const ssize_t wrote = ::write(fd, data + done, size - done);
            if (wrote <= 0) {
                __builtin_trap();
            }
            done += static_cast<std::size_t>(wrote);
        }
        ::close(fd);
        return path_;
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
};
