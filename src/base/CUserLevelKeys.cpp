/*
 * Holds the level keys in the order of Entries(). The constructor fills them with the upper-cased
 * defaults, FromToolIni overwrites each one by index from the INI section, and LevelOf upper-cases
 * a key and returns the level of the first entry that matches it.
 */
#include "base/CUserLevelKeys.h"

#include "base/CToolIniFile.h"

const std::vector<CUserLevelKeys::Entry>& CUserLevelKeys::Entries() {
    static const std::vector<Entry> entries = {
        {"Service Key 1", UserLevel::Service, "PLOVER"},
        {"Service Key 2", UserLevel::Service, "SANDPIPER"},
        {"Service Key 3", UserLevel::Service, "KESTRELS"},
        {"Factory Key", UserLevel::Factory, "WARBLER"},
        {"Checker Key", UserLevel::Checker, "BITTERN"},
        {"Sensor Monitor Key", UserLevel::SensorMonitor, "DUNLINS"},
        {"Administrator Key", UserLevel::Administrator, "EGRET"},
    };
    return entries;
}

CUserLevelKeys::CUserLevelKeys() {
    for (const Entry& entry : Entries()) {
        keys_.push_back({UpperCase(entry.defaultValue), entry.level});
    }
}

CUserLevelKeys CUserLevelKeys::FromToolIni(const CToolIniFile& ini) {
    CUserLevelKeys keys;
    for (std::size_t i = 0; i < Entries().size(); ++i) {
        const Entry& entry = Entries()[i];
        // Indexing keys_ by i relies on the default constructor having pushed exactly one Key per
        // entry, in the same order.
        keys.keys_[i].text = UpperCase(ini.ReadString(kSection, entry.name, entry.defaultValue));
    }
    return keys;
}

UserLevel CUserLevelKeys::LevelOf(std::string_view key) const {
    const std::string upper = UpperCase(key);
    // An empty key never selects a level, not even against an entry set to empty.
    if (upper.empty()) {
        return UserLevel::Undecided;
    }
    for (const Key& candidate : keys_) {
        // Empty entries are skipped, so an INI entry set to empty turns that key off. Because the
        // first match wins, two entries with the same text give the earlier entry's level.
        if (!candidate.text.empty() && candidate.text == upper) {
            return candidate.level;
        }
    }
    return UserLevel::Undecided;
}

std::string CUserLevelKeys::UpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // Only ASCII letters change: "ab1é" becomes "AB1é", and the bytes of "é" are left alone.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}
