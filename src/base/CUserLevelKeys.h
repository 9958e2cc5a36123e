#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/UserLevel.h"

class CToolIniFile;

// The keys that select the user levels. They are a setting, not part of the program: section
// "User Levels" of the tool INI file (CConfigLocations), one entry per key, each
// defaulting to the key the tool has always accepted, so an installation can change them
// without a new build. Keys are compared upper-cased, in the order of kEntries; an entry set
// to an empty value selects nothing. Keys are never logged or shown.
class CUserLevelKeys {
public:
    static constexpr std::string_view kSection = "User Levels";

    struct Entry {
        const char* name;          // entry name in the section
        UserLevel level;           // the level it selects
        const char* defaultValue;  // the key used when the entry is missing
    };
    static const std::vector<Entry>& Entries();

    // Every key at its default.
    CUserLevelKeys();
    // The keys as the tool INI file sets them (defaults for missing entries).
    static CUserLevelKeys FromToolIni(const CToolIniFile& ini);

    // The level the key selects (Undecided for none). The key is upper-cased first, so a key
    // typed in lower case selects the same level.
    UserLevel LevelOf(std::string_view key) const;

    // Upper-cases ASCII letters; other bytes (UTF-8 sequences included) stay as they are.
    static std::string UpperCase(std::string_view text);

private:
    struct Key {
        std::string text;  // upper-cased
        UserLevel level;
    };
    std::vector<Key> keys_;
};
