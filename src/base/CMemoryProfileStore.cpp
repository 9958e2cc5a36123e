/*
 * Keeps profile values in a map keyed by section and entry, both lowercased, so lookups ignore
 * letter case. Each key holds either an integer or a string. A getter that finds the other type
 * returns its default, just as for a missing key. Every setter call increments writes_, whether or
 * not the value changed.
 */
#include "base/CMemoryProfileStore.h"

#include <cctype>

namespace {

std::string LowerName(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // The cast to unsigned char keeps bytes above 127 valid as arguments to std::tolower.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

}  // namespace

CMemoryProfileStore::Key CMemoryProfileStore::MakeKey(std::string_view section,
                                                      std::string_view entry) {
    return {LowerName(section), LowerName(entry)};
}

std::int32_t CMemoryProfileStore::GetInt(std::string_view section, std::string_view entry,
                                         std::int32_t defaultValue) const {
    const auto found = values_.find(MakeKey(section, entry));
    if (found == values_.end()) {
        return defaultValue;
    }
    const auto* value = std::get_if<std::int32_t>(&found->second);
    return value != nullptr ? *value : defaultValue;
}

void CMemoryProfileStore::SetInt(std::string_view section, std::string_view entry,
                                 std::int32_t value) {
    // Assignment replaces any value under the key, even a string.
    values_[MakeKey(section, entry)] = value;
    ++writes_;
}

std::string CMemoryProfileStore::GetString(std::string_view section, std::string_view entry,
                                           std::string_view defaultValue) const {
    const auto found = values_.find(MakeKey(section, entry));
    if (found == values_.end()) {
        return std::string(defaultValue);
    }
    const auto* value = std::get_if<std::string>(&found->second);
    return value != nullptr ? *value : std::string(defaultValue);
}

void CMemoryProfileStore::SetString(std::string_view section, std::string_view entry,
                                    std::string_view value) {
    // Assignment replaces any value under the key, even an integer.
    values_[MakeKey(section, entry)] = std::string(value);
    ++writes_;
}

bool CMemoryProfileStore::Contains(std::string_view section, std::string_view entry) const {
    // Returns true for either value type.
    return values_.count(MakeKey(section, entry)) != 0;
}
