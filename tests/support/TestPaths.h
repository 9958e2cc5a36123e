#pragma once

#include <filesystem>
#include <string>

// Paths that tests need: the source tree (fixtures), and a fresh private folder per test.
namespace TestPaths {

std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();

// A new empty folder under the system temporary folder, removed when the object dies.
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace TestPaths
