#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// A tool INI file (CConfigLocations says which: beside the executable, with its base name and
// extension "ini", for a build tree; else /etc/hxd118tool/hxd118tool.ini), read with the
// Windows reader's semantics (CIniFile). The file is read afresh on every call, so an edit
// takes effect without restarting, as it did for the original.
class CToolIniFile {
public:
    // An empty path stands for "the executable's path could not be obtained".
    explicit CToolIniFile(std::filesystem::path path);

    // "<dir of executable>/<executable name>.ini"; empty for an empty path.
    static std::filesystem::path PathBeside(const std::filesystem::path& executable);

    const std::filesystem::path& Path() const { return path_; }

    // The value, or defaultValue (trailing blanks removed) when the key is missing, cut to
    // bufferSize - 1 characters like the original's fixed buffers. Returns false and leaves
    // buffer untouched when there is no path.
    bool ReadString(std::string_view section, std::string_view key, std::string_view defaultValue,
                    std::string& buffer, std::size_t bufferSize = kUnlimited) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // The value converted as CIniFile::ParseProfileInt does; defaultValue when there is no
    // path, the key is missing or its value is empty.
    std::int32_t ReadInt(std::string_view section, std::string_view key,
                         std::int32_t defaultValue) const;

    // Why the file is there but cannot be read (naming it); empty when it can, or is not
    // there (its values are then the defaults).
    std::string ReadError() const;

    static constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

private:
    std::filesystem::path path_;
};
