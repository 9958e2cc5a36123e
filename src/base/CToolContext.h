#pragma once

#include <functional>
#include <string>

#include "base/UserLevel.h"

class CProfileStore;
class CScannerCorvid;
class IDeviceArrivalSource;

// What every window of the tool reaches: the one scanner object, the per-user profile, the
// user level decided at start-up, the log and the tool INI file. The application fills it
// once; windows read the level when they open.
struct CToolContext {
    using LogWriter = std::function<void(const std::string& line)>;
    using IniIntReader =
        std::function<int(const std::string& section, const std::string& key, int defaultValue)>;

    CScannerCorvid* scanner = nullptr;
    CProfileStore* profile = nullptr;
    UserLevel userLevel = UserLevel::Undecided;
    // The simulated scanner was chosen (the window title says so).
    bool simulated = false;
    // Where the scanner's arrivals come from, for the waits after a reset; may be null.
    IDeviceArrivalSource* arrivals = nullptr;
    LogWriter log;
    IniIntReader readIni;

    void Log(const std::string& line) const {
        if (log) log(line);
    }
    int ReadIni(const std::string& section, const std::string& key, int defaultValue) const {
        return readIni ? readIni(section, key, defaultValue) : defaultValue;
    }
};
