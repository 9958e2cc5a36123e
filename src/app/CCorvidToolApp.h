#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "base/COviArchiveLong.h"
#include "base/CUserLevelKeys.h"
#include "base/UserLevel.h"

class CProfileStore;
class CScannerCorvid;
class IStartupFrontEnds;

// The application: it holds the one scanner object and the profile for the life of the
// process, decides the user level once, and runs start-up: log on when the profile asks for
// it, the level from a key, then for each scanner: load the scanner's profile settings,
// connect, run the level's front end, drain the scanner's pending texts, save the settings
// and close. The checker and factory levels go on with the next scanner until the wait for it
// is ended; every other level runs once. When Run returns the process ends.
class CCorvidToolApp {
public:
    static constexpr const char* kApplicationName = "HXD118 Tool";
    static constexpr const char* kProfileSection = "General";

    // Where start-up finds its files.
    struct Paths {
        std::filesystem::path keyFile;     // the program's own key file; empty: none
        std::filesystem::path toolIni;     // the tool INI file (user-level keys)
        std::filesystem::path tempFolder;  // where the log goes; empty: no log
        bool installLocalisation = true;   // install the user's language's translations
        // The administrator's key file, tried after keyFile; empty: none.
        std::filesystem::path systemKeyFile;
        // The configuration files of the running program in the order CConfigLocations
        // gives (beside the program only for a build tree, then /etc/hxd118tool), and the
        // per-user temporary folder.
        static Paths ForExecutable();
    };

    CCorvidToolApp(std::unique_ptr<CScannerCorvid> scanner, CProfileStore& profile, Paths paths);
    ~CCorvidToolApp();
    CCorvidToolApp(const CCorvidToolApp&) = delete;
    CCorvidToolApp& operator=(const CCorvidToolApp&) = delete;

    // Start-up as a whole; returns the process's exit status (0, also when the user cancelled
    // the Password dialog or closed "No Devices Found.").
    int Run(IStartupFrontEnds& frontEnds);

    UserLevel Level() const { return level_; }
    CScannerCorvid& Scanner() { return *scanner_; }
    CProfileStore& Profile() { return profile_; }
    bool WriteLogEnabled() const { return writeLog_.Value() != 0; }

    // Decides the level alone (key file, profile "Key", Password dialog); Undecided when the
    // dialog was cancelled. Run does this itself.
    UserLevel DecideUserLevel(IStartupFrontEnds& frontEnds);

    // "HXD-118" from "STI\NORVEL HXD-118 USB": the characters at positions 10 to 17 of the
    // device name, trimmed of blanks.
    static std::string ModelName(const std::string& deviceName);

private:
    // Connects, showing "No Devices Found." while nothing opens; false when it was closed.
    bool Connect(IStartupFrontEnds& frontEnds);
    // Runs the level's front end; true when the scanner is still to be drained and closed.
    bool RunFrontEnd(IStartupFrontEnds& frontEnds);

    std::unique_ptr<CScannerCorvid> scanner_;
    CProfileStore& profile_;
    Paths paths_;
    UserLevel level_ = UserLevel::Undecided;
    COviArchiveLong writeLog_;
};
