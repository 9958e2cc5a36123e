#include "platform/CProfileIniFileStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/CAtomicFileWriter.h"

namespace {

// The profile lies in the user's configuration folder, and is written there without
// following a link: it is read only as the user's own file too, so that a file someone else
// placed or linked there cannot set the user's key or settings.
constexpr CInputFile::Links kLinks = CInputFile::Links::OwnOnly;

// Creates the missing folders of path, each private to the user.
bool MakePrivateFolders(const std::filesystem::path& folder, std::string& error) {
    if (folder.empty() || std::filesystem::is_directory(folder)) {
        return true;
    }
    if (!MakePrivateFolders(folder.parent_path(), error)) {
        return false;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = folder.string() + ": cannot create the folder: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

CProfileIniFileStore::CProfileIniFileStore(std::filesystem::path path)
    : path_(std::move(path)), file_(CIniFile::Load(path_, loadError_, kLinks)) {}

std::filesystem::path CProfileIniFileStore::DefaultPath() {
    std::filesystem::path base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config != nullptr && config[0] == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        base = std::filesystem::path(home) / ".config";
    } else {
        base = std::filesystem::current_path() / ".config";
    }
    return base / "Norvel" / "Corvid-ServiceTool" / "HXD118 Tool.ini";
}

std::int32_t CProfileIniFileStore::GetInt(std::string_view section, std::string_view entry,
                                          std::int32_t defaultValue) const {
    const auto text = file_.Value(section, entry);
    if (!text) {
        return defaultValue;
    }
    // Only a whole decimal number is an integer value; anything else was stored as text.
    const std::string_view digits = CIniFile::Trim(*text);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return defaultValue;
    }
    return value;
}

void CProfileIniFileStore::SetInt(std::string_view section, std::string_view entry,
                                  std::int32_t value) {
    Store(section, entry, std::to_string(value));
}

std::string CProfileIniFileStore::GetString(std::string_view section, std::string_view entry,
                                            std::string_view defaultValue) const {
    auto text = file_.Value(section, entry);
    return text ? std::move(*text) : std::string(defaultValue);
}

void CProfileIniFileStore::SetString(std::string_view section, std::string_view entry,
                                     std::string_view value) {
    Store(section, entry, value);
}

void CProfileIniFileStore::Store(std::string_view section, std::string_view entry,
                                 std::string_view text) {
    lastError_.clear();
    // A file that is there but cannot be read is not replaced by one holding only this value.
    CIniFile current = CIniFile::Load(path_, lastError_, kLinks);
    if (!lastError_.empty()) {
        return;
    }
    if (!current.SetValue(section, entry, text)) {
        lastError_ = path_.string() + ": the value of \"" + std::string(entry) +
                     "\" cannot be stored (line breaks or a malformed name)";
        return;
    }
    if (!MakePrivateFolders(path_.parent_path(), lastError_)) {
        return;
    }
    CAtomicFileWriter writer(path_, CAtomicFileWriter::Links::Refuse);
    const std::string bytes = current.Text();
    if (!writer.IsOpen() || !writer.Write(bytes.data(), bytes.size()) || !writer.Commit()) {
        lastError_ = writer.Error();
        return;
    }
    file_ = std::move(current);
}
