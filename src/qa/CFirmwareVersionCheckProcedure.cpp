/*
 * Reads the scanner's firmware components one index at a time, compares each version with the
 * expected one and records the run's outcome. Check takes the expected version from the caller's
 * override, else from the INI file given to SetCheckerIni, else from the running program's INI
 * file. It stores the components and the expected version under the mutex, so Components and
 * Expected give a matching pair while a run may be going on. It then builds the report with
 * Report, adds line items, records OK or NG and posts the report.
 */
#include "qa/CFirmwareVersionCheckProcedure.h"

#include "Scanner/CScannerCorvid.h"
#include "base/CConfigLocations.h"
#include "base/CToolIniFile.h"
#include "base/Translate.h"
#include "device/CCmdError.h"

CFirmwareVersionCheckProcedure::CFirmwareVersionCheckProcedure(Context context,
                                                               CScannerCorvid& scanner,
                                                               std::optional<std::string> expected)
    : CCheckProcedure(std::move(context)),
      scanner_(scanner),
      expectedOverride_(std::move(expected)) {}

// Asks the run to stop and waits for it before the members that Check uses are destroyed.
CFirmwareVersionCheckProcedure::~CFirmwareVersionCheckProcedure() {
    RequestStop();
    Wait();
}

std::filesystem::path CFirmwareVersionCheckProcedure::CheckerIniPathBeside(
    const std::filesystem::path& executable) {
    if (executable.empty()) {
        return {};
    }
    // Example: /opt/tool/checker gives /opt/tool/Bin/Tool.ini.
    return executable.parent_path() / "Bin" / "Tool.ini";
}

std::filesystem::path CFirmwareVersionCheckProcedure::CheckerIniPath() {
    return CConfigLocations::ForRunningProgram().CheckerIni();
}

std::string CFirmwareVersionCheckProcedure::ExpectedFromIni(
    const std::filesystem::path& checkerIni) {
    std::string expected;
    // A missing file or key leaves the default "" as the expected version.
    CToolIniFile(checkerIni).ReadString("MAIN", "Num", "", expected, 1024);
    return expected;
}

std::string CFirmwareVersionCheckProcedure::Report(const std::vector<Component>& components,
                                                   const std::string& expected, bool& failed) {
    std::string report = TranslateText(kName) + "\r\n";
    failed = false;
    for (const Component& component : components) {
        // Left-out components appear neither in the report nor in failed.
        if (component.device == kLeftOut) {
            continue;
        }
        report += component.device + " = " + component.version;
        // The comparison is exact on the text, so "1.20" and "1.2" differ.
        if (component.version != expected) {
            report += " ########NG########";
            failed = true;
        } else {
            report += " ............. OK!";
        }
        report += "\r\n";
    }
    return report;
}

std::vector<CFirmwareVersionCheckProcedure::Component> CFirmwareVersionCheckProcedure::Components()
    const {
    std::lock_guard lock(mutex_);
    return components_;
}

std::string CFirmwareVersionCheckProcedure::Expected() const {
    std::lock_guard lock(mutex_);
    return expected_;
}

int CFirmwareVersionCheckProcedure::Check() {
    const std::string expected =
        expectedOverride_ ? *expectedOverride_
                          : ExpectedFromIni(checkerIni_.empty() ? CheckerIniPath() : checkerIni_);
    std::vector<Component> components;
    bool readFailed = false;
    // Reads indices 0 to 99 and stops at the first index for which the scanner gives no component,
    // or at a command error.
    for (std::uint16_t index = 0; index < 100; ++index) {
        std::optional<CScanner::Component> component;
        try {
            component = scanner_.ReadComponent(index);
        } catch (const CCmdError& error) {
            Sink().Notice(error.Text());
            readFailed = true;
            // Components read before the error are kept and still reported.
            break;
        }
        if (!component) {
            break;
        }
        scanner_.LogLine("DeviceName = " + component->device + "\n");
        scanner_.LogLine("Version = " + component->version + "\n");
        components.push_back({component->device, component->version});
    }
    {
        // Both are set in one step, so a reader never sees one run's components with another run's
        // expected version.
        std::lock_guard lock(mutex_);
        components_ = components;
        expected_ = expected;
    }

    bool failed = false;
    const std::string report = Report(components, expected, failed);
    for (const Component& component : components) {
        if (component.device != kLeftOut) {
            // Built by appending: GCC 12 at -O2 warns (-Warray-bounds) on a chain of operator+
            // temporaries here, where nothing is wrong.
            std::string item(kName);
            item += '.';
            item += component.device;
            // The expected version is both the low and the high limit, so an item matches only on
            // exact equality.
            AddLineItem({item, component.version, expected, expected,
                         component.version == expected ? "OK" : "NG"});
        }
    }
    // A list cut short by a failed read was not verified, whatever the components read before
    // the failure say.
    if (failed || readFailed) {
        RecordNG();
    } else {
        RecordOK();
    }
    Status().PostText(report);
    // The outcome goes through RecordOK or RecordNG; the return value is 0 in both cases.
    return 0;
}
