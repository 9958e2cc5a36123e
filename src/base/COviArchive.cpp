/*
 * Stores copies of the section and entry names for later saves.
 */
#include "base/COviArchive.h"

void COviArchive::Remember(std::string_view section, std::string_view entry) {
    section_ = std::string(section);
    entry_ = std::string(entry);
}
