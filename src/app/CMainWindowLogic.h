#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/LevelAction.h"
#include "base/UserLevel.h"
#include "service/CRegistrationResult.h"

class CScanner;
class CScannerCorvid;

// What the main window shows and the work it does itself, apart from drawing: which
// buttons a user level gets, the status line and total count, clearing the counters and the
// start of the sensor monitor at the sensor-monitor level.
class CMainWindowLogic {
public:
    enum class Button {
        RegistrationAdjustment,
        FirmLoad,
        Close,
        About,
        DconCheck,
        CheckDevice,
        Counter,
        ManualAdjust,
        Health,
        CmosMonitor,
        ADCon,
        Hardware,
        Clear,
        // The engineering windows, shown at the administrator level only.
        TestScan,
        ImprintRegistration,
        AnaproAdjustment,
        DfdAdjustment,
        DocumentSensorAdjustment,
        RegistrationData,
    };

    // The caption of a button, in English (translated when shown).
    static const char* Caption(Button button);
    // Every button in the window's order.
    static const std::vector<Button>& AllButtons();
    // The buttons a user level shows (and enables), in the window's order; the others stay
    // hidden. The levels come from the tool's one table of what each level may do.
    static std::vector<Button> VisibleButtons(UserLevel userLevel);
    static LevelAction ActionOf(Button button);
    // The engineering buttons, in the window's order.
    static const std::vector<Button>& EngineeringButtons();

    struct Status {
        std::string totalCount;  // signed decimal
        std::string statusLine;
    };
    // The identification text followed, when there is a serial number, by eight blanks,
    // "Serial No : " and the number.
    static std::string StatusLine(const std::string& identification, const std::string& serial);
    // Reads the total count and serial number unless the scanner runs its boot program;
    // a command error is dropped and what was read before it is used.
    static Status Refresh(CScanner& scanner);

    // While the scanner runs its boot program the window says so and how to get the normal
    // firmware back (a good firmware load, then a restart: the power switch of a real
    // scanner, hxd118ctl for the simulated one, which this tool holds while it runs). Empty
    // while the normal firmware runs. English; translated when shown.
    static std::string BootProgramNote(const CScanner& scanner, bool simulated);
    // Said after a firmware load that wrote and checked the file but left the scanner in its
    // boot program: no restart yet, or one after which the new firmware did not start.
    // Empty when the scanner runs its normal firmware. English; translated when shown.
    static std::string FirmwareLoadedNote(const CScanner& scanner, bool simulated, bool restarted);

    // "&Registration Adjustment...": the one-value routine over a preview of the sheet;
    // answers what it measured and wrote. Throws CCmdError. Runs on the wait window's worker.
    static CRegistrationResult PreviewRegistration(CScannerCorvid& scanner);

    // Clears the counters; a command error is dropped. Runs on the wait window's worker.
    static int ClearCounters(CScanner& scanner);

    // How long the window pauses on a device change: the nodes-changed event (type 7) gives
    // the system time to settle before anything talks to the scanner; other events none.
    static constexpr int kDeviceNodesChanged = 7;
    static std::chrono::milliseconds DeviceChangeDelay(int eventType) {
        return std::chrono::milliseconds(eventType == kDeviceNodesChanged ? 1500 : 0);
    }
    // Whether an arrival, given by its device interface name, may concern the scanner and so
    // changes the window's devices: an image-class interface or a device of the maker. A
    // memory stick or a mouse plugged in meanwhile leaves the window alone.
    static bool CountsAsDeviceChange(const std::string& interfaceName);
    // After a device change has settled: when the scanner no longer answers on its connection
    // (it was unplugged and came back, or restarted), connects again with full
    // identification. True when the scanner answers afterwards; a failed attempt is silent,
    // like the refresh that follows it.
    static bool Reconnect(CScanner& scanner);

    // The tool INI's integer reader: (section, key, default) -> value.
    using IniIntReader =
        std::function<int(const std::string& section, const std::string& key, int defaultValue)>;
    // The sensor-monitor level's start: reads the adjustment data, replaces its six LED
    // values from the tool INI's section "DUNLINS" and sends it back. A command error comes
    // back as the text to show; the monitor then does not open.
    static std::optional<std::string> PrepareSensorMonitor(CScanner& scanner,
                                                           const IniIntReader& readIni);
};
