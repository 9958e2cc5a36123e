/*
 * Reads and saves one string profile value. Read copies the stored string into both fields, and
 * Save writes it only when they differ, then resets loaded_.
 */
#include "base/COviArchiveString.h"

#include "base/CProfileStore.h"

const std::string& COviArchiveString::Read(const CProfileStore& store, std::string_view section,
                                           std::string_view entry, std::string_view defaultValue) {
    Remember(section, entry);
    value_ = store.GetString(section, entry, defaultValue);
    loaded_ = value_;
    return value_;
}

void COviArchiveString::Save(CProfileStore& store) {
    if (IsModified()) {
        store.SetString(Section(), Entry(), value_);
        loaded_ = value_;
    }
}
