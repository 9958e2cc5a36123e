/*
 * Reads and saves one integer profile value. Read makes both copies equal, and Save resets
 * loaded_, so repeated saves write only new changes.
 */
#include "base/COviArchiveLong.h"

#include "base/CProfileStore.h"

std::int32_t COviArchiveLong::Read(const CProfileStore& store, std::string_view section,
                                   std::string_view entry, std::int32_t defaultValue) {
    Remember(section, entry);
    value_ = store.GetInt(section, entry, defaultValue);
    loaded_ = value_;
    return value_;
}

void COviArchiveLong::Save(CProfileStore& store) {
    if (IsModified()) {
        store.SetInt(Section(), Entry(), value_);
        loaded_ = value_;
    }
}
