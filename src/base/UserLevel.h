#pragma once

#include <string_view>

// The user level, decided once at start-up from a key and read by every window when it
// opens. The numbers are the ones windows compare against ("from level 3 upward"), so the
// enumeration keeps them.
enum class UserLevel : int {
    Undecided = 0,      // no key selected a level (the Password dialog was cancelled)
    Service = 1,        // main window
    NoKey = 2,          // main window; reached only where no key is asked for
    Checker = 3,        // checker wizard, one scanner after another
    SensorMonitor = 4,  // main window that opens the sensor monitor at once
    Factory = 5,        // factory window, one scanner after another
    Administrator = 6,  // main window with every control
};

constexpr int LevelNumber(UserLevel level) {
    return static_cast<int>(level);
}

// True when level is at least minimum by number, the way windows decide what to enable.
constexpr bool LevelAtLeast(UserLevel level, UserLevel minimum) {
    return LevelNumber(level) >= LevelNumber(minimum);
}

// The line written to the log once the level is decided (with its line end).
std::string_view UserLevelLogLine(UserLevel level);

// A short English name for messages ("administrator level"); never the key.
std::string_view UserLevelName(UserLevel level);
