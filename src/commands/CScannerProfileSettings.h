#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/CProfileStore.h"

// The scanner's tunable values kept in the profile section "Scanner": targets and limits of
// the adjustments, default scan settings, log file names. Each value remembers what it was
// when loaded, so saving writes back only what changed, and the double-feed values, which
// the tool never changes, are not written at all.
class CScannerProfileSettings {
public:
    static constexpr std::string_view kSection = "Scanner";

    // Every value at its compiled default.
    CScannerProfileSettings();

    // Reads every value (missing ones take their default).
    void Load(const CProfileStore& store);
    // Writes the changed values that are kept; the strings go first.
    void Save(CProfileStore& store);

    // Entry names as in the profile. An unknown name, or asking a string entry for an
    // integer, throws std::out_of_range: a misspelt name is a programming error.
    std::int32_t Int(std::string_view entry) const;
    void SetInt(std::string_view entry, std::int32_t value);
    const std::string& String(std::string_view entry) const;
    void SetString(std::string_view entry, std::string value);
    bool IsModified(std::string_view entry) const;

private:
    struct Value {
        std::string entry;
        bool isString;
        bool saved;
        std::int32_t intValue;
        std::int32_t intLoaded;
        std::string text;
        std::string textLoaded;
        bool Modified() const { return isString ? text != textLoaded : intValue != intLoaded; }
    };

    Value& Find(std::string_view entry, bool isString);
    const Value& Find(std::string_view entry, bool isString) const;
    void SaveValue(CProfileStore& store, Value& value);

    std::vector<Value> values_;
};
