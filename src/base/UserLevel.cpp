/*
 * Turns a user level into its fixed log line and its short English name for messages. Both
 * functions cover every enumerator in a switch and return a catch-all after it.
 */
#include "base/UserLevel.h"

// Four levels log a name of their own. NoKey, SensorMonitor and Undecided share "User = None", as
// would any number outside the enumeration.
std::string_view UserLevelLogLine(UserLevel level) {
    switch (level) {
        case UserLevel::Service:
            return "User = SERVICE\n";
        case UserLevel::Checker:
            return "User = BITTERN\n";
        case UserLevel::Factory:
            return "User = WARBLER\n";
        case UserLevel::Administrator:
            return "User = ADMIN\n";
        case UserLevel::NoKey:
        case UserLevel::SensorMonitor:
        case UserLevel::Undecided:
            break;
    }
    // Reached by the three levels that break out of the switch and by any value the switch does
    // not list.
    return "User = None\n";
}

// Unlike the log line, every decided level gets its own name here; only Undecided and unlisted
// values end as "no level".
std::string_view UserLevelName(UserLevel level) {
    switch (level) {
        case UserLevel::Service:
            return "service level";
        case UserLevel::NoKey:
            return "level without a key";
        case UserLevel::Checker:
            return "checker level";
        case UserLevel::SensorMonitor:
            return "sensor-monitor level";
        case UserLevel::Factory:
            return "factory level";
        case UserLevel::Administrator:
            return "administrator level";
        case UserLevel::Undecided:
            break;
    }
    return "no level";
}
