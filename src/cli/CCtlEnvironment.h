#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/AttachedScanner.h"

class IWaitClock;

// What hxd118ctl takes from its process besides the arguments; tests supply their own.
struct CCtlEnvironment {
    std::string deviceVariable;     // HXD118_DEVICE, empty when unset
    bool stderrIsTerminal = false;  // progress of long work is drawn in place on a terminal
    int stderrColumns = 0;          // the terminal's width; 0 when unknown
    // Time for waiting on the scanner after a reset; null for the steady clock.
    IWaitClock* waitClock = nullptr;

    // Where the user level comes from, for commands that need one: the key file beside the
    // executable, the profile value "Key" (profile file), then the masked prompt, which is
    // asked only when standard input is a terminal. Empty paths: no such source.
    std::filesystem::path keyFile;
    std::filesystem::path profile;
    // The tool INI file: the keys of the levels and the scale rate adjustment's chart
    // settings (defaults when missing).
    std::filesystem::path toolIni;
    // The administrator's key file, tried after keyFile (/etc/hxd118tool/hxd118tool.key);
    // empty: none. The checker INI file with the expected firmware version; empty: none.
    std::filesystem::path systemKeyFile;
    std::filesystem::path checkerIni;
    bool stdinIsTerminal = false;
    // What a support bundle takes from this computer besides the profile: the desktop
    // tool's log and the last trace recorded. Empty: none.
    std::filesystem::path toolLog;
    std::optional<std::filesystem::path> lastTrace;
    // Why a record of the last trace that is there could not be used; empty when it could.
    std::string lastTraceProblem;
    // Asks for a key without showing it; nullopt when the user gives none (end of input).
    std::function<std::optional<std::string>()> askKey;
    // Reads the answer to a question (a line of standard input); nullopt at its end.
    std::function<std::optional<std::string>()> askLine;

    // Attached scanners this user may not open (USB, SCSI generic), named for the message
    // after "No Devices Found."; null: not looked for. The udev rules file that gives the
    // logged-in user access, named in that message.
    std::function<std::vector<std::string>(bool usb, bool scsiGeneric)> findInaccessibleScanners;
    std::filesystem::path udevRulesFile;
    // The scanners attached to this computer, for the device list; null: the system's
    // (CAttachedScannerList).
    std::function<std::vector<AttachedScanner>()> listAttachedScanners;

    // The folder where a run holds a real scanner against other processes (made on first
    // use; empty and the reason in the argument when there is none); null: a real scanner is
    // kept from others only by its transport while that is open. The simulated scanner is
    // held in its state folder either way.
    std::function<std::filesystem::path(std::string* error)> holdFolder;

    static CCtlEnvironment FromProcess();
};
