#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

// Where the tool's configuration files are, and in which order they are read. One place
// knows it, so that both front ends, the checks and the documents cannot disagree:
//
//   file             folder beside the program         system folder (/etc/hxd118tool)
//   key file         <program>.key      (read first)   hxd118tool.key  (root's, read next)
//   tool INI file    <program>.ini      (wins whole)   hxd118tool.ini
//   checker INI      Bin/Tool.ini       (wins whole)   Tool.ini
//
// After the key files come the profile value "Key" of the per-user profile
// ($XDG_CONFIG_HOME/Norvel/Corvid-ServiceTool/HXD118 Tool.ini) and then the prompt.
//
// The folder beside the program is read only for a build tree or an unpacked copy: a
// program that runs from a folder the package or `cmake --install` put it in (/usr/bin,
// the build's install folder) reads only the system folder, so that an installed tool is
// never configured by writing into /usr/bin. An INI file is read whole from the first folder
// that has one; values are not mixed from two files, so what a file says is all there is.
// The system folder is shared by hxd118tool and hxd118ctl: one key and one set of level
// keys for the installation.
class CConfigLocations {
public:
    struct Folders {
        // The administrator's folder; tests give a folder of their own.
        std::filesystem::path system;
        // The folders an installed program runs from.
        std::vector<std::filesystem::path> installedPrograms;

        // /etc/hxd118tool; the package's /usr/bin and the build's install folder.
        static Folders OfThisBuild();
    };

    static constexpr const char* kSystemKeyName = "hxd118tool.key";
    static constexpr const char* kSystemToolIniName = "hxd118tool.ini";
    static constexpr const char* kSystemCheckerIniName = "Tool.ini";

    // An empty executable path stands for "unknown": only the system folder is read.
    CConfigLocations(std::filesystem::path executable, Folders folders);
    // For the running program, with the folders of this build.
    static CConfigLocations ForRunningProgram();

    // Whether the folder beside the program is read (a build tree or an unpacked copy).
    bool ReadsProgramFolder() const { return readsProgramFolder_; }

    // "<program>.key" when the program folder is read, else empty; it is tried first.
    std::filesystem::path ProgramKeyFile() const;
    // "<system>/hxd118tool.key", tried when the program's own gives no level; used only
    // when it belongs to root and nobody else may write it.
    std::filesystem::path SystemKeyFile() const;
    // The tool INI file to read: "<program>.ini" when the program folder is read and
    // something is there under that name, else "<system>/hxd118tool.ini" (whose absence
    // means the defaults).
    std::filesystem::path ToolIni() const;
    // The checker's INI file (the expected firmware version), chosen the same way between
    // "<program folder>/Bin/Tool.ini" and "<system>/Tool.ini".
    std::filesystem::path CheckerIni() const;

private:
    std::filesystem::path FirstThere(const std::filesystem::path& beside,
                                     const std::filesystem::path& system) const;

    std::filesystem::path executable_;
    Folders folders_;
    bool readsProgramFolder_ = false;
};
