/*
 * Keeps the scanner profile section as a table of named integer and string values, each holding a
 * current copy and a copy as last loaded or saved. Load reads each entry from a CProfileStore,
 * falling back to the table's defaults. Accessors find an entry by name and kind. Save writes back
 * only entries that are saved and modified, with a listed group first. The constructor fills every
 * value from the defaults, so accessors work before Load.
 */
#include "commands/CScannerProfileSettings.h"

#include <stdexcept>

namespace {

// For string entries the value field is unused and they load with an empty default. Entries with
// saved false are loaded but never written.
struct Default {
    const char* entry;
    bool isString;
    std::int32_t value;
    bool saved;
};

// In the order they are loaded.
constexpr Default kDefaults[] = {
    {"Log File", true, 0, true},
    {"OffsetTarget", false, 70, true},
    {"GainTarget1", false, 3904, true},
    {"GainTarget2", false, 3904, true},
    {"SP1Target2", false, 3072, true},
    {"Checker Log File", true, 0, true},
    {"SensorCheckLevelA", false, 2000, true},
    {"SensorCheckLevelB", false, 600, true},
    {"SP1 Max", false, 852, true},
    {"SP1 Min", false, 113, true},
    {"Gain Max", false, 255, true},
    {"Gain Min", false, 0, true},
    {"Offset Max", false, 255, true},
    {"Offset Min", false, 10, true},
    {"SP1 Default", false, 434, true},
    {"Gain Default", false, 15, true},
    {"Offset Default", false, 3, true},
    {"LED Default", false, 1023, true},
    {"Resist Max", false, 100, true},
    {"Resist Detect Height", false, 10, true},
    {"Scale Max", false, 3, true},
    {"User Scale Max", false, 3, true},
    {"XResolution", false, 600, true},
    {"YResolution", false, 600, true},
    {"Window Width Default", false, 5104, true},
    {"Window Length Default", false, 1000, true},
    {"Scanning Side", false, 1, true},
    {"Spp Default Value", false, 1, true},
    {"Compo Default Value", false, 2, true},
    {"RGB Defalut Value", false, 16, true},
    {"DFD Default Target", false, 96, false},
    {"DFD Default Thickness", false, 100, false},
    {"DFD Default Paper", false, 150, false},
    {"DFD Default Receive Light", false, 107, false},
    {"DFD Default Target Light Range", false, 2, false},
};

// Saving writes the strings, then the targets and check levels, then the rest in table order.
constexpr const char* kSavedFirst[] = {
    "Log File",    "Checker Log File", "OffsetTarget",      "GainTarget1",
    "GainTarget2", "SP1Target2",       "SensorCheckLevelA", "SensorCheckLevelB",
};

}  // namespace

// Both copies start from the default, with one value per table row in table order.
CScannerProfileSettings::CScannerProfileSettings() {
    for (const Default& d : kDefaults) {
        values_.push_back(
            Value{d.entry, d.isString, d.saved, d.value, d.value, std::string(), std::string()});
    }
}

void CScannerProfileSettings::Load(const CProfileStore& store) {
    for (std::size_t i = 0; i < values_.size(); ++i) {
        Value& value = values_[i];
        if (value.isString) {
            value.text = store.GetString(kSection, value.entry, "");
            value.textLoaded = value.text;
        } else {
            // kDefaults[i] matches values_[i] only because the constructor pushed the rows in the
            // same order.
            value.intValue = store.GetInt(kSection, value.entry, kDefaults[i].value);
            value.intLoaded = value.intValue;
        }
    }
}

void CScannerProfileSettings::SaveValue(CProfileStore& store, Value& value) {
    // Writing updates the loaded copy, so the same value is not written again by a later Save
    // unless it changes.
    if (!value.saved || !value.Modified()) {
        return;
    }
    if (value.isString) {
        store.SetString(kSection, value.entry, value.text);
        value.textLoaded = value.text;
    } else {
        store.SetInt(kSection, value.entry, value.intValue);
        value.intLoaded = value.intValue;
    }
}

void CScannerProfileSettings::Save(CProfileStore& store) {
    // Walks the listed names first and writes any matching entry that is due, so these reach the
    // store before the rest.
    for (const char* entry : kSavedFirst) {
        for (Value& value : values_) {
            if (value.entry == entry) {
                SaveValue(store, value);
            }
        }
    }
    for (Value& value : values_) {
        SaveValue(store, value);  // the ones already written are no longer modified
    }
}

CScannerProfileSettings::Value& CScannerProfileSettings::Find(std::string_view entry,
                                                              bool isString) {
    for (Value& value : values_) {
        // Matches on kind as well, so asking Int for a string entry throws just like an unknown
        // name.
        if (value.entry == entry && value.isString == isString) {
            return value;
        }
    }
    throw std::out_of_range("no scanner profile value \"" + std::string(entry) + "\"");
}

const CScannerProfileSettings::Value& CScannerProfileSettings::Find(std::string_view entry,
                                                                    bool isString) const {
    // Shares the non-const search and returns the found value as a const reference.
    return const_cast<CScannerProfileSettings*>(this)->Find(entry, isString);
}

std::int32_t CScannerProfileSettings::Int(std::string_view entry) const {
    return Find(entry, false).intValue;
}

void CScannerProfileSettings::SetInt(std::string_view entry, std::int32_t value) {
    Find(entry, false).intValue = value;
}

const std::string& CScannerProfileSettings::String(std::string_view entry) const {
    return Find(entry, true).text;
}

void CScannerProfileSettings::SetString(std::string_view entry, std::string value) {
    Find(entry, true).text = std::move(value);
}

// Unlike Find, this ignores the kind and answers for the first entry with the name.
bool CScannerProfileSettings::IsModified(std::string_view entry) const {
    for (const Value& value : values_) {
        if (value.entry == entry) {
            return value.Modified();
        }
    }
    throw std::out_of_range("no scanner profile value \"" + std::string(entry) + "\"");
}
