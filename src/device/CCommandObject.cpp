/*
 * Without a provider, every index yields an empty name, so the list is empty.
 */
#include "device/CCommandObject.h"

std::string CCommandObject::WantedDeviceName(int index) const {
    return wantedNames_ ? wantedNames_(index) : std::string();
}
