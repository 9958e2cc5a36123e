/*
 * Resolves the source and build folders fixed at build time, and makes per-test temporary folders
 * that are deleted with their owner.
 */
#include "support/TestPaths.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace TestPaths {

std::filesystem::path SourceDir() { return HXD118_SOURCE_DIR; }
std::filesystem::path BinaryDir() { return HXD118_BINARY_DIR; }

ScopedTempDir::ScopedTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hxd118-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer in place, so pattern then names the
    // created folder.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary test folder");
    }
    path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace TestPaths
