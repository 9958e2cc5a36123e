#pragma once

#include <filesystem>
#include <string>

#include "base/CIniFile.h"
#include "base/CProfileStore.h"

// The per-user profile as an INI file, by default
// $XDG_CONFIG_HOME/Norvel/Corvid-ServiceTool/HXD118 Tool.ini (~/.config when XDG_CONFIG_HOME
// is unset or not absolute). Every change is written at once, whole or not at all, after
// reading the file again so that a change made meanwhile by another run of the tool is kept.
// Folders the store creates are private to the user: the profile may hold a user-level key.
class CProfileIniFileStore : public CProfileStore {
public:
    explicit CProfileIniFileStore(std::filesystem::path path = DefaultPath());

    static std::filesystem::path DefaultPath();

    std::int32_t GetInt(std::string_view section, std::string_view entry,
                        std::int32_t defaultValue) const override;
    void SetInt(std::string_view section, std::string_view entry, std::int32_t value) override;
    std::string GetString(std::string_view section, std::string_view entry,
                          std::string_view defaultValue) const override;
    void SetString(std::string_view section, std::string_view entry,
                   std::string_view value) override;

    const std::filesystem::path& Path() const { return path_; }
    // Why the last change could not be stored (naming the file); empty when it was.
    const std::string& LastError() const { return lastError_; }
    // Why the file could not be read when the store was made (naming the file: a folder, a
    // device, far too large); empty when it was read or is not there yet. The values then
    // read as their defaults, and no change is stored over what is there.
    const std::string& LoadError() const { return loadError_; }

private:
    void Store(std::string_view section, std::string_view entry, std::string_view text);

    std::filesystem::path path_;
    std::string loadError_;  // before file_, which the constructor loads with it
    CIniFile file_;
    std::string lastError_;
};
