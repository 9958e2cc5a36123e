// hxd118tool: the service tool's desktop application. The device comes from --device, else
// HXD118_DEVICE, else the profile value "Device" of section "General" (sti when none names
// one); a trace file from --trace, else the profile value "Trace" of section "General"
// (none when empty); everything else from the profile and the tool INI file.

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Scanner/CScannerCorvid.h"
#include "app/CCorvidToolApp.h"
#include "app/CToolArguments.h"
#include "app/CToolUsageError.h"
#include "app/qt/CQtStartupFrontEnds.h"
#include "base/BuildInfo.h"
#include "base/qt/UiText.h"
#include "devicechoice/CDeviceSelection.h"
#include "platform/CProfileIniFileStore.h"
#include "platform/CScannerHold.h"
#include "platform/LastTrace.h"

namespace {

// The device named by the command line, else the environment, else the profile. A simulated
// scanner is only used when one of them asks for it.
CDeviceSelection::Device ChosenDevice(const CToolArguments& arguments,
                                      const CProfileStore& profile) {
    if (!arguments.device.empty()) {
        if (const auto device = CDeviceSelection::ParseDevice(arguments.device)) {
            return *device;
        }
        throw std::invalid_argument("--device " + arguments.device + ": use " +
                                    CDeviceSelection::kAcceptedNames);
    }
    const char* environment = std::getenv(CDeviceSelection::kEnvironmentVariable);
    if (environment != nullptr && *environment != '\0') {
        return CDeviceSelection::DeviceFromEnvironment();
    }
    const std::string setting = profile.GetString("General", "Device", "sti");
    if (const auto device = CDeviceSelection::ParseDevice(setting)) {
        return *device;
    }
    throw std::invalid_argument("The profile value \"Device\" of section \"General\" is \"" +
                                setting + "\"; use " + CDeviceSelection::kAcceptedNames + ".");
}

// Whether someone can answer a box: not in an unattended run (HXD118_SCREENSHOT) and not on
// a platform that draws nowhere.
bool Attended(const QString& screenshotPath) {
    const QString platform = QGuiApplication::platformName();
    return screenshotPath.isEmpty() && platform != "offscreen" && platform != "minimal";
}

}  // namespace

int main(int argc, char** argv) {
    // Our own options first: --help and --version answer without a display.
    CToolArguments arguments;
    try {
        arguments = CToolArguments::Parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const CToolUsageError& error) {
        std::cerr << "hxd118tool: " << error.what() << "\n"
                  << "Try 'hxd118tool --help' for more information.\n";
        return 2;
    }
    if (arguments.help) {
        std::cout << CToolArguments::HelpText();
        return 0;
    }
    if (arguments.version) {
        std::cout << CToolArguments::VersionText();
        return 0;
    }
    // Qt sees the program name and the options meant for it; the array outlives the
    // application, as Qt requires.
    std::vector<char*> qtArgv{argv[0]};
    for (auto& word : arguments.rest) {
        qtArgv.push_back(word.data());
    }
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArgv.size()) - 1;
    QApplication application(qtArgc, qtArgv.data());
    QApplication::setApplicationName("HXD-118 Tool");
    // Lets the desktop tie the window to the installed menu entry and its icon (on Wayland,
    // the application id).
    QGuiApplication::setDesktopFileName(BuildInfo::kApplicationId);

    const QString screenshotPath = qEnvironmentVariable("HXD118_SCREENSHOT");
    CProfileIniFileStore profile;
    CDeviceSelection::Transports transports;
    // Held for the whole session, reconnects included, as hxd118ctl holds it for a run.
    std::unique_ptr<CScannerHold> hold;
    try {
        CDeviceSelection::Options options;
        const CDeviceSelection::Device device = ChosenDevice(arguments, profile);
        options.kind = device.kind;
        options.replayFile = device.replayFile;
        // --trace for one run wins over the profile's standing setting.
        options.traceFile = !arguments.traceFile.empty()
                                ? arguments.traceFile
                                : profile.GetString("General", "Trace", "");
        options.traceProgram = "hxd118tool";
        if (options.kind == CDeviceSelection::Kind::Sti ||
            options.kind == CDeviceSelection::Kind::Aspi) {
            std::string error;
            options.holdFolder = CScannerHold::UserFolder(&error);
            if (options.holdFolder.empty()) {
                throw std::runtime_error("The scanner cannot be held for this run: " + error);
            }
        }
        hold =
            CDeviceSelection::HoldScanner(options, CScannerHold::Holder::ThisProcess("hxd118tool"));
        transports = CDeviceSelection::Create(options);
        if (transports.trace) {
            RememberLastTrace(transports.trace->Path());
        }
    } catch (const std::exception& error) {
        // Said where hxd118ctl says it too, and in a box for whoever started the tool from a
        // desktop; either way the tool ends rather than wait for a scanner it cannot reach.
        std::cerr << "hxd118tool: " << error.what() << std::endl;
        if (Attended(screenshotPath)) {
            QMessageBox::critical(nullptr, UiText::Tr("HXD-118 Tool"),
                                  QString::fromStdString(error.what()));
        }
        return 1;
    }
    const std::shared_ptr<CReplayTrace> replay = transports.replay;
    if (replay) {
        // The windows take a failed command for a scanner fault and go on; a replay that
        // parted from its trace has nothing left to show, so the first difference ends it.
        replay->SetMismatchHandler([](const std::string& message) {
            std::cerr << "hxd118tool: " << message << std::endl;
            std::_Exit(1);
        });
    }
    const bool simulated = transports.kind == CDeviceSelection::Kind::Sim;
    auto scanner = std::make_unique<CScannerCorvid>(std::move(transports.stillImage),
                                                    std::move(transports.aspi));

    CQtStartupFrontEnds::Options frontEndOptions;
    frontEndOptions.simulated = simulated;
    frontEndOptions.device = transports.kind;
    frontEndOptions.arrivals = transports.arrivals.get();
    frontEndOptions.simulator = transports.simulator;
    frontEndOptions.screenshotPath = screenshotPath;
    CQtStartupFrontEnds frontEnds(frontEndOptions);
    if (!profile.LoadError().empty()) {
        // The tool still runs, with the defaults; the store saves nothing over the file.
        frontEnds.ShowMessage(
            "The profile cannot be read; the default settings are used and "
            "no setting is saved: " +
                profile.LoadError(),
            "");
    }

    CCorvidToolApp tool(std::move(scanner), profile, CCorvidToolApp::Paths::ForExecutable());
    const int status = tool.Run(frontEnds);
    if (transports.trace) {
        transports.trace->Flush();
    }
    if (transports.trace && !transports.trace->Error().empty()) {
        std::cerr << "hxd118tool: the trace is incomplete: " << transports.trace->Error()
                  << std::endl;
    }
    if (replay) {
        // Closing the tool early is the user's choice, not a failure; still worth knowing.
        if (const auto unplayed = replay->Unplayed()) {
            std::cerr << "hxd118tool: " << *unplayed << std::endl;
        }
    }
    if (!screenshotPath.isEmpty() && !frontEnds.ScreenshotSaved()) {
        // The picture was what the run was for; a level that opens no window has none.
        std::cerr << "hxd118tool: no picture was saved to " << screenshotPath.toStdString()
                  << std::endl;
        return status != 0 ? status : 1;
    }
    return status;
}
