#pragma once

#include <string>

// One entry of the still-image device list: the name the system creates the device by, and
// the name a user sees (and the transport matches wanted names against).
struct StiDeviceInformation {
    std::string internalName;
    std::string localName;
};
