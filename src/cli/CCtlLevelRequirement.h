#pragma once

#include <string>

#include "base/LevelAction.h"
#include "base/UserLevel.h"

// The lowest user level a command needs. A command that changes the scanner, its flash or
// its counters needs at least the level at which the desktop tool offers the same action;
// one without a counterpart in the windows takes the level its risk calls for. The levels
// count upward by number (service, checker, sensor-monitor, factory, administrator), and
// only a key selects one: without a key nothing that changes the scanner runs.
// Empty: a command that only reads, run without a key.
struct CCtlLevelRequirement {
    UserLevel lowest = UserLevel::Undecided;  // Undecided: no key asked for
    // "factory level or above", for messages and help; for a command that needs no level,
    // why it needs none when that is not plain from its summary (shown in its help).
    std::string name;

    bool Empty() const { return lowest == UserLevel::Undecided; }
    bool Allows(UserLevel level) const {
        if (Empty()) {
            return true;
        }
        const bool selectedByKey = level != UserLevel::Undecided && level != UserLevel::NoKey;
        return selectedByKey && LevelAtLeast(level, lowest);
    }

    // No level, for a reason its help gives.
    static CCtlLevelRequirement None(std::string why) { return {UserLevel::Undecided, why}; }
    // At least the level given.
    static CCtlLevelRequirement AtLeast(UserLevel level) {
        std::string name(UserLevelName(level));
        if (level == UserLevel::Service) {
            name = "service level or above (any key)";
        } else if (level != UserLevel::Administrator) {
            name += " or above";
        }
        return {level, name};
    }
    // At least the lowest level at which the desktop tool offers the action.
    static CCtlLevelRequirement Offering(LevelAction action) {
        return AtLeast(LowestKeyLevelOffering(action));
    }
};
