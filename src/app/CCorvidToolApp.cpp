#include "app/CCorvidToolApp.h"

#include <array>

#include "Scanner/CScannerCorvid.h"
#include "app/IStartupFrontEnds.h"
#include "base/CConfigLocations.h"
#include "base/CLogWriter.h"
#include "base/CProfileStore.h"
#include "base/CToolIniFile.h"
#include "base/CUserLevelDecision.h"
#include "base/Translate.h"
#include "base/UserLanguage.h"
#include "commands/Commands.h"
#include "device/CCmdError.h"
#include "device/NorvelUsbIds.h"
#include "platform/UserTempFolder.h"

namespace {

constexpr int kResultScannerGone = 4;

}  // namespace

CCorvidToolApp::Paths CCorvidToolApp::Paths::ForExecutable() {
    const CConfigLocations locations = CConfigLocations::ForRunningProgram();
    Paths paths;
    paths.keyFile = locations.ProgramKeyFile();
    paths.systemKeyFile = locations.SystemKeyFile();
    paths.toolIni = locations.ToolIni();
    paths.tempFolder = UserTempFolder();
    return paths;
}

CCorvidToolApp::CCorvidToolApp(std::unique_ptr<CScannerCorvid> scanner, CProfileStore& profile,
                               Paths paths)
    : scanner_(std::move(scanner)), profile_(profile), paths_(std::move(paths)) {
    scanner_->SetLogWriter([](const std::string& line) { CLogWriter::Instance().WriteText(line); });
    // The adjustments read their limits and targets from section "Scanner" at each run, so
    // a value the technician changes takes effect on the next adjustment.
    scanner_->Acquisition().SetProfileStore(&profile_);
}

CCorvidToolApp::~CCorvidToolApp() = default;

std::string CCorvidToolApp::ModelName(const std::string& deviceName) {
    if (deviceName.size() <= 10) {
        return {};
    }
    std::string model = deviceName.substr(10, 8);
    const auto first = model.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    model = model.substr(first);
    return model.substr(0, model.find_last_not_of(" \t") + 1);
}

UserLevel CCorvidToolApp::DecideUserLevel(IStartupFrontEnds& frontEnds) {
    const CToolIniFile toolIni(paths_.toolIni);
    if (const std::string error = toolIni.ReadError(); !error.empty()) {
        frontEnds.ShowMessage(
            "The tool INI file cannot be read; its settings are the defaults: " + error, "");
    }
    const CUserLevelDecision decision(CUserLevelKeys::FromToolIni(toolIni));
    // A key file that is there but not used is said at once, before the password prompt
    // would make the technician wonder why the key was not taken.
    CUserLevelDecision::Sources sources;
    sources.keyFile = paths_.keyFile;
    sources.systemKeyFile = paths_.systemKeyFile;
    sources.profile = &profile_;
    sources.askPassword = [&frontEnds] { return frontEnds.AskPassword(); };
    sources.notice = [&frontEnds](const std::string& text) { frontEnds.ShowMessage(text, ""); };
    // The Password dialog simply comes back after a wrong key: no wrongKey.
    level_ = decision.Decide(sources);
    return level_;
}

bool CCorvidToolApp::Connect(IStartupFrontEnds& frontEnds) {
    scanner_->SetDeviceNames({std::string(CScanner::kStillImageDeviceName)});
    const auto rescan = [this] {
        try {
            scanner_->Rescan();
            return true;
        } catch (const CCmdError&) {
            return false;
        }
    };
    for (;;) {
        try {
            if (scanner_->Open(0)) {
                return true;
            }
        } catch (const CCmdError&) {
            // It opened but did not say who it is: as good as not found.
            scanner_->Close();
        }
        if (!frontEnds.NoDevicesFound(rescan)) {
            return false;
        }
    }
}

bool CCorvidToolApp::RunFrontEnd(IStartupFrontEnds& frontEnds) {
    const CStartupSession session{*scanner_, profile_, level_};
    switch (level_) {
        case UserLevel::Checker:
            return frontEnds.RunCheckerWizard(session) != kResultScannerGone;
        case UserLevel::Factory:
            return frontEnds.RunFactoryMode(session) != kResultScannerGone;
        default:
            frontEnds.RunMainWindow(session);
            return true;
    }
}

int CCorvidToolApp::Run(IStartupFrontEnds& frontEnds) {
    std::vector<std::string> localisationProblems;
    if (paths_.installLocalisation) {
        localisationProblems = InstallLocalisation(UserLanguageId());
    }
    writeLog_.Read(profile_, kProfileSection, "WRITELOG", 0);
    if (writeLog_.Value() != 0 && !paths_.tempFolder.empty()) {
        CLogWriter::Instance().Start(paths_.tempFolder);
    }
    // Said once the log runs, so that it is kept there too; not translated, since the
    // translations are what could not be read.
    for (const std::string& problem : localisationProblems) {
        const std::string text =
            "The localisation file cannot be used; texts it would translate are shown in "
            "English: " +
            problem;
        CLogWriter::Instance().WriteText(text + "\n");
        frontEnds.ShowMessage(text, "");
    }
    if (DecideUserLevel(frontEnds) == UserLevel::Undecided) {
        return 0;
    }
    scanner_->SetVerboseLog(writeLog_.Value() != 0);

    if (!frontEnds.HasFrontEnd(level_)) {
        frontEnds.ShowMessage(
            TranslateText(Translatable("The factory mode is not available in this version.")), "");
        return 0;
    }

    const bool repeats = level_ == UserLevel::Checker || level_ == UserLevel::Factory;
    for (bool first = true;; first = false) {
        scanner_->ProfileSettings().Load(profile_);
        const std::vector<std::string> deviceNames = {std::string(CScanner::kStillImageDeviceName)};
        if (!first) {
            const int waited =
                frontEnds.WaitForNextScanner(deviceNames, {norvel_usb::kHxd118ProductId});
            if (waited != 1) {
                break;
            }
        }
        if (!Connect(frontEnds)) {
            break;
        }
        // The exclusive-use handshake with the maker's one-button component exists only on one
        // old Windows version; on this system there is nothing to claim or release.
        if (RunFrontEnd(frontEnds)) {
            scanner_->DrainPendingTexts();
            scanner_->ProfileSettings().Save(profile_);
            scanner_->Close();
        }
        if (!repeats) {
            break;
        }
    }
    return 0;
}
