#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "base/UserLevel.h"

// The user levels a command needs, as the desktop tool's windows limit the same operation
// (its counters window sets the second counter only at the administrator level, for one).
// Empty: every level, and no key is asked for.
struct CCtlLevelRequirement {
    std::vector<UserLevel> levels;
    std::string name;  // "administrator level", for messages and help

    bool Empty() const { return levels.empty(); }
    bool Allows(UserLevel level) const {
        return levels.empty() || std::find(levels.begin(), levels.end(), level) != levels.end();
    }

    static CCtlLevelRequirement Administrator() {
        return {{UserLevel::Administrator}, "administrator level"};
    }
    // The checker's work, as the desktop tool offers it from the checker level upward.
    static CCtlLevelRequirement CheckerOrAbove() {
        return {{UserLevel::Checker, UserLevel::SensorMonitor, UserLevel::Factory,
                 UserLevel::Administrator},
                "checker level or above"};
    }
    static CCtlLevelRequirement Factory() { return {{UserLevel::Factory}, "factory level"}; }
    static CCtlLevelRequirement FactoryOrAdministrator() {
        return {{UserLevel::Factory, UserLevel::Administrator}, "factory or administrator level"};
    }
};
