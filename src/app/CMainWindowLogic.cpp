/*
 * Holds the main window's decisions apart from its widgets. Buttons map to captions and to level
 * actions, and the buttons a user level sees are the ones LevelOffers allows, kept in AllButtons
 * order. The status and note texts are built from what the scanner reports. The scanner calls the
 * window makes (refresh, registration preview, counter clearing, sensor-monitor setup and
 * reconnection after a device change) catch CCmdError, so the window gets plain values or an error
 * text.
 */
#include "app/CMainWindowLogic.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "Scanner/CScanner.h"
#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CRegistrationAdjustment.h"
#include "base/LevelAction.h"
#include "base/Translate.h"
#include "base/UserLevel.h"
#include "device/CCmdError.h"
#include "device/NorvelUsbIds.h"

using Button = CMainWindowLogic::Button;

// The letter after "&" is the button's keyboard key; a value outside the enum gets an empty
// caption.
const char* CMainWindowLogic::Caption(Button button) {
    switch (button) {
        case Button::RegistrationAdjustment:
            return "&Registration Adjustment...";
        case Button::FirmLoad:
            return "&Firm Load...";
        case Button::Close:
            return "&Close";
        case Button::About:
            return "A&bout...";
        case Button::DconCheck:
            return "&Dcon Check...";
        case Button::CheckDevice:
            return "Check De&vice...";
        case Button::Counter:
            return "Co&unter";
        case Button::ManualAdjust:
            return "&Manual Adjust...";
        // Every letter of "Health" is another button's key already.
        case Button::Health:
            return "Health(&K)...";
        case Button::CmosMonitor:
            return "CM&OS Monitor...";
        case Button::ADCon:
            return "ADCo&n...";
        case Button::Hardware:
            return "&Hardware...";
        case Button::Clear:
            return "C&lear";
        // Shown together with the level's other buttons, two of these take another key than
        // their original captions, which they would share with "Co&unter" and "CM&OS
        // Monitor...".
        case Button::TestScan:
            return "&Test Scan ";
        case Button::ImprintRegistration:
            return "Imprint R&egistration";
        case Button::AnaproAdjustment:
            return "Anapro Adjustment(&J) ...";
        case Button::DfdAdjustment:
            return "DFD Adju&stment";
        case Button::DocumentSensorAdjustment:
            return "Document Sensor &Adjustment...";
        case Button::RegistrationData:
            return "Re&gist Data...";
    }
    return "";
}

namespace {
// Shown at every level, "&Manual Adjust..." and "Health(&K)..." included.
constexpr std::array<Button, 9> kCommonButtons = {
    Button::RegistrationAdjustment,
    Button::FirmLoad,
    Button::Close,
    Button::About,
    Button::DconCheck,
    Button::CheckDevice,
    Button::Counter,
    Button::ManualAdjust,
    Button::Health,
};
}  // namespace

// Each button maps to the action of the same name; Clear maps to ClearCounters, and a value
// outside the enum falls back to RegistrationData.
LevelAction CMainWindowLogic::ActionOf(Button button) {
    switch (button) {
        case Button::RegistrationAdjustment:
            return LevelAction::RegistrationAdjustment;
        case Button::FirmLoad:
            return LevelAction::FirmLoad;
        case Button::Close:
            return LevelAction::Close;
        case Button::About:
            return LevelAction::About;
        case Button::DconCheck:
            return LevelAction::DconCheck;
        case Button::CheckDevice:
            return LevelAction::CheckDevice;
        case Button::Counter:
            return LevelAction::Counter;
        case Button::ManualAdjust:
            return LevelAction::ManualAdjust;
        case Button::Health:
            return LevelAction::Health;
        case Button::CmosMonitor:
            return LevelAction::CmosMonitor;
        case Button::ADCon:
            return LevelAction::ADCon;
        case Button::Hardware:
            return LevelAction::Hardware;
        case Button::Clear:
            return LevelAction::ClearCounters;
        case Button::TestScan:
            return LevelAction::TestScan;
        case Button::ImprintRegistration:
            return LevelAction::ImprintRegistration;
        case Button::AnaproAdjustment:
            return LevelAction::AnaproAdjustment;
        case Button::DfdAdjustment:
            return LevelAction::DfdAdjustment;
        case Button::DocumentSensorAdjustment:
            return LevelAction::DocumentSensorAdjustment;
        case Button::RegistrationData:
            return LevelAction::RegistrationData;
    }
    return LevelAction::RegistrationData;
}

const std::vector<Button>& CMainWindowLogic::AllButtons() {
    // Built once, on the first call, as a function-local static; the order is the common buttons,
    // then CMOS Monitor, ADCon, Hardware and Clear, then the engineering buttons.
    static const std::vector<Button> all = [] {
        std::vector<Button> buttons(kCommonButtons.begin(), kCommonButtons.end());
        buttons.insert(buttons.end(),
                       {Button::CmosMonitor, Button::ADCon, Button::Hardware, Button::Clear});
        const auto& engineering = EngineeringButtons();
        buttons.insert(buttons.end(), engineering.begin(), engineering.end());
        return buttons;
    }();
    return all;
}

// Keeps AllButtons order and drops every button whose action LevelOffers refuses for the level.
std::vector<Button> CMainWindowLogic::VisibleButtons(UserLevel userLevel) {
    std::vector<Button> visible;
    for (Button button : AllButtons()) {
        if (LevelOffers(ActionOf(button), userLevel)) {
            visible.push_back(button);
        }
    }
    return visible;
}

const std::vector<Button>& CMainWindowLogic::EngineeringButtons() {
    static const std::vector<Button> buttons = {
        Button::TestScan,      Button::ImprintRegistration,      Button::AnaproAdjustment,
        Button::DfdAdjustment, Button::DocumentSensorAdjustment, Button::RegistrationData,
    };
    return buttons;
}

// With a serial, the identification is followed by eight blanks, the translated "Serial No : " and
// the serial; without one, the identification stands alone.
std::string CMainWindowLogic::StatusLine(const std::string& identification,
                                         const std::string& serial) {
    if (serial.empty()) {
        return identification;
    }
    return identification + "        " + TranslateText("Serial No : ") + serial;
}

// Empty unless the scanner is in its boot program, so the caller shows nothing in normal
// operation.
std::string CMainWindowLogic::BootProgramNote(const CScanner& scanner, bool simulated) {
    if (!scanner.IsBootMode()) {
        return {};
    }
    return simulated ? "The scanner runs its boot program. Load a good firmware file with Firm "
                       "Load, then close this tool and run: hxd118ctl --device sim reset"
                     : "The scanner runs its boot program. Load a good firmware file with Firm "
                       "Load, then switch the scanner off and on again.";
}

std::string CMainWindowLogic::FirmwareLoadedNote(const CScanner& scanner, bool simulated,
                                                 bool restarted) {
    if (!scanner.IsBootMode()) {
        return {};
    }
    // restarted with the scanner still in boot mode means the written firmware did not start.
    if (restarted) {
        return "The scanner came back in its boot program: the firmware written does not "
               "start. Load a good firmware file.";
    }
    return simulated ? "The firmware was written and checked. The scanner stays in its boot "
                       "program until it is reset: close this tool and run: hxd118ctl "
                       "--device sim reset"
                     : "The firmware was written and checked. The scanner stays in its boot "
                       "program until it is switched off and on again.";
}

// In boot mode nothing is read, so the count shows "0" and the status has no serial; if only the
// serial read fails, the count read before it is still shown.
CMainWindowLogic::Status CMainWindowLogic::Refresh(CScanner& scanner) {
    std::int32_t total = 0;
    std::string serial;
    if (!scanner.IsBootMode()) {
        try {
            total = static_cast<std::int32_t>(scanner.ReadTotalCount());
            serial = scanner.ReadSerialNumber();
        } catch (const CCmdError&) {
            // Refresh never reports errors: what was read before the failure is shown.
        }
    }
    return {std::to_string(total), StatusLine(scanner.IdentificationText(), serial)};
}

// Runs the registration preview once and turns its edge and value into the result the window
// shows.
CRegistrationResult CMainWindowLogic::PreviewRegistration(CScannerCorvid& scanner) {
    const CRegistrationAdjustment::Preview preview =
        CRegistrationAdjustment(scanner).PreviewRegistration();
    return CRegistrationResult::FromPreview(preview.edge, preview.value);
}

int CMainWindowLogic::ClearCounters(CScanner& scanner) {
    try {
        scanner.ClearCounters();
    } catch (const CCmdError&) {
        // Dropped: the refresh that follows shows what the scanner holds.
    }
    // Always 0, whether the clear succeeded or not.
    return 0;
}

// Returns nothing on success and the command error's text on failure; a failed read stops before
// anything is sent.
std::optional<std::string> CMainWindowLogic::PrepareSensorMonitor(CScanner& scanner,
                                                                  const IniIntReader& readIni) {
    // The section carries the same name as the level's key.
    static constexpr const char* kSection = "DUNLINS";
    try {
        scanner.ReadAdjustmentData();
        struct Led {
            const char* key;
            int side;
            // A pointer to member picks the colour field of tagLEDSET, so one loop covers all six
            // LEDs.
            std::uint16_t tagLEDSET::*value;
        };
        static constexpr std::array<Led, 6> kLeds = {{
            {"Front.Red", 0, &tagLEDSET::Red},
            {"Front.Green", 0, &tagLEDSET::Green},
            {"Front.Blue", 0, &tagLEDSET::Blue},
            {"Back.Red", 1, &tagLEDSET::Red},
            {"Back.Green", 1, &tagLEDSET::Green},
            {"Back.Blue", 1, &tagLEDSET::Blue},
        }};
        tagSETTING& record = scanner.Record();
        for (const Led& led : kLeds) {
            // Side 0 is the front and 1 the back; the value just read from the scanner is the INI
            // default, so a missing key leaves that LED as it is.
            std::uint16_t& value = record.workingLeds[led.side].*led.value;
            // The INI value is cut to 16 bits when stored.
            value = static_cast<std::uint16_t>(readIni(kSection, led.key, value));
        }
        // Sends the whole adjustment record back, so the INI levels take effect before the monitor
        // runs.
        scanner.SendAdjustmentData();
    } catch (const CCmdError& error) {
        return error.Text();
    }
    return std::nullopt;
}

bool CMainWindowLogic::CountsAsDeviceChange(const std::string& interfaceName) {
    // Upper-cased first, so the suffix and vendor matches ignore case.
    std::string name = interfaceName;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::string imageClass = norvel_usb::kImageInterfaceClass;
    // The interface name ends with the image interface class.
    if (name.size() >= imageClass.size() &&
        name.compare(name.size() - imageClass.size(), imageClass.size(), imageClass) == 0) {
        return true;
    }
    return std::any_of(norvel_usb::kVendorIds.begin(), norvel_usb::kVendorIds.end(),
                       [&](std::uint16_t vendor) {
                           char text[16];
                           // Each vendor ID becomes "VID_" and four upper-case hex digits: 0x1A2B
                           // gives "VID_1A2B".
                           std::snprintf(text, sizeof text, "VID_%04X", unsigned{vendor});
                           return name.find(text) != std::string::npos;
                       });
}

bool CMainWindowLogic::Reconnect(CScanner& scanner) {
    // A connection that still answers is kept as it is.
    if (scanner.IsConnected() && scanner.TestUnitReadyQuiet()) {
        return true;
    }
    // Closing first drops the old handle, so Open always starts from a closed scanner.
    scanner.Close();
    try {
        return scanner.Open(0u);
    } catch (const CCmdError&) {
        // Back on the bus but not answering yet: the next device change tries again.
        return false;
    }
}
