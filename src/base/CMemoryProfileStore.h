#pragma once

#include <map>
#include <string>
#include <utility>
#include <variant>

#include "base/CProfileStore.h"

// A profile store held in memory: for tests and for runs that must not touch the user's files.
class CMemoryProfileStore : public CProfileStore {
public:
    std::int32_t GetInt(std::string_view section, std::string_view entry,
                        std::int32_t defaultValue) const override;
    void SetInt(std::string_view section, std::string_view entry, std::int32_t value) override;
    std::string GetString(std::string_view section, std::string_view entry,
                          std::string_view defaultValue) const override;
    void SetString(std::string_view section, std::string_view entry,
                   std::string_view value) override;

    bool Contains(std::string_view section, std::string_view entry) const;
    // How many times a value was written; lets callers see that unchanged values are not.
    int WriteCount() const { return writes_; }

private:
    using Key = std::pair<std::string, std::string>;
    static Key MakeKey(std::string_view section, std::string_view entry);

    std::map<Key, std::variant<std::int32_t, std::string>> values_;
    int writes_ = 0;
};
