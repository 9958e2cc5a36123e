#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where per-user settings live: integer and string values by section and entry name.
// Section and entry names compare without regard to case, as the stores the settings were
// first kept in did. A value that is missing (or of the other kind) reads as the default.
class CProfileStore {
public:
    virtual ~CProfileStore() = default;

    virtual std::int32_t GetInt(std::string_view section, std::string_view entry,
                                std::int32_t defaultValue) const = 0;
    virtual void SetInt(std::string_view section, std::string_view entry, std::int32_t value) = 0;
    virtual std::string GetString(std::string_view section, std::string_view entry,
                                  std::string_view defaultValue) const = 0;
    virtual void SetString(std::string_view section, std::string_view entry,
                           std::string_view value) = 0;

protected:
    CProfileStore() = default;
};
