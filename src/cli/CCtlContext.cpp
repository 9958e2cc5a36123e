#include "cli/CCtlContext.h"

#include <algorithm>
#include <csignal>

#include "Scanner/CScannerCorvid.h"
#include "base/CInterruptFlag.h"
#include "base/Translate.h"
#include "cli/CtlJson.h"
#include "device/CCmdError.h"
#include "devicechoice/CDeviceSelection.h"
#include "platform/CProfileIniFileStore.h"
#include "platform/CScannerAccessProbe.h"
#include "platform/CScannerBusyError.h"
#include "platform/CScannerHold.h"
#include "sim/CSimScanner.h"

CCtlContext::CCtlContext(CCtlGlobalOptions options, CCtlEnvironment environment, std::ostream& out,
                         std::ostream& err, ScannerFactory scannerFactory)
    : options_(std::move(options)),
      environment_(std::move(environment)),
      out_(out),
      err_(err),
      scannerFactory_(std::move(scannerFactory)) {}

CCtlContext::~CCtlContext() {
    CloseScanner();
    TraceComplete();
}

bool CCtlContext::TraceComplete() {
    if (!device_.trace) {
        return true;
    }
    device_.trace->Flush();
    // The work went on without the rest of the trace; whoever sends it home must know it
    // is cut.
    const std::string error = device_.trace->Error();
    if (!error.empty()) {
        Notice("the trace is incomplete: " + error);
    }
    return error.empty();
}

void CCtlContext::Print(nlohmann::json result, const std::string& text) {
    if (options_.json) {
        result["format"] = 1;
        out_ << ctl::JsonLine(result) << '\n';
        return;
    }
    out_ << text;
    if (!text.empty() && text.back() != '\n') {
        out_ << '\n';
    }
}

void CCtlContext::ShowFailure(const std::string& text) {
    if (WasShown(text)) {
        return;
    }
    err_ << text << '\n' << std::flush;
    NoteShown(text);
}

bool CCtlContext::WasShown(const std::string& text) const {
    return std::find(shown_.begin(), shown_.end(), text) != shown_.end();
}

CCtlProgress::Mode CCtlContext::ProgressMode() const {
    if (options_.quiet) {
        return CCtlProgress::Mode::kQuiet;
    }
    return environment_.stderrIsTerminal ? CCtlProgress::Mode::kTerminal
                                         : CCtlProgress::Mode::kPlain;
}

std::unique_ptr<CCtlProgress> CCtlContext::Progress(std::string label, std::string unit) {
    // The steady clock, not the environment's wait clock: the progress is read on the
    // command's thread while a procedure's threads sleep on that one.
    // The last column is left free: a line that fills it wraps on some terminals.
    const std::size_t width = environment_.stderrColumns > 20
                                  ? static_cast<std::size_t>(environment_.stderrColumns - 1)
                                  : CCtlProgress::kLineWidth;
    return std::make_unique<CCtlProgress>(err_, ProgressMode(), std::move(label), std::move(unit),
                                          IWaitClock::Steady(), options_.verbose, width);
}

CCtlDevice& CCtlContext::Device() {
    if (accessCheck_) {
        const auto check = std::move(accessCheck_);
        accessCheck_ = nullptr;
        check();
    }
    if (!device_.scanner) {
        if (!hold_) {
            hold_ = HoldScanner();
        }
        device_ = scannerFactory_(options_);
        // Ctrl+C or SIGTERM stops the work before its next scanner command, never in the
        // middle of one.
        if (device_.scanner) {
            device_.scanner->SetCommandGate([this] {
                if (interruptible_ && CInterruptFlag::Raised()) {
                    throw CCmdError(InterruptedText());
                }
            });
        }
        // The procedures' waits run on the clock the environment gives (tests: simulated
        // time); the simulated device otherwise runs on real time like the tool.
        if (device_.scanner && environment_.waitClock != nullptr) {
            device_.scanner->SetWaitClock(*environment_.waitClock);
        }
        // The adjustments run with the profile's settings and limits, as in the desktop tool;
        // the profile is only read here, never saved.
        if (device_.scanner && !environment_.profile.empty()) {
            auto profile = std::make_unique<CProfileIniFileStore>(environment_.profile);
            if (!profile->LoadError().empty()) {
                Notice("the profile is not used: " + profile->LoadError());
            }
            profile_ = std::move(profile);
            device_.scanner->ProfileSettings().Load(*profile_);
            device_.scanner->Acquisition().SetProfileStore(profile_.get());
        }
    }
    return device_;
}

std::unique_ptr<CScannerHold> CCtlContext::HoldScanner() const {
    CDeviceSelection::Options selection;
    const auto named = CDeviceSelection::ParseDevice(options_.device);
    selection.kind = named ? named->kind : CDeviceSelection::Kind::Sti;
    selection.simState = options_.simState;
    const bool real = selection.kind == CDeviceSelection::Kind::Sti ||
                      selection.kind == CDeviceSelection::Kind::Aspi;
    if (real && environment_.holdFolder) {
        std::string error;
        selection.holdFolder = environment_.holdFolder(&error);
        if (selection.holdFolder.empty()) {
            throw std::runtime_error("The scanner cannot be held for this run: " + error);
        }
    }
    try {
        return CDeviceSelection::HoldScanner(
            selection, CScannerHold::Holder::ThisProcess("hxd118ctl", commandName_));
    } catch (const CScannerBusyError& busy) {
        // A scanner that is there but busy fails as a scanner that cannot be reached does:
        // whoever can do without it (a support bundle) goes on without it.
        throw CCmdError(busy.what());
    }
}

void CCtlContext::Notice(const std::string& text) {
    if (notices_.insert(text).second) {
        err_ << "hxd118ctl: " << text << '\n';
    }
}

std::string CCtlContext::InterruptedText() {
    return std::string("Interrupted by ") +
           (CInterruptFlag::Signal() == SIGTERM ? "SIGTERM" : "SIGINT") +
           ": stopped between two scanner commands.";
}

CScannerCorvid& CCtlContext::Scanner() {
    if (!connected_ && !Reconnect()) {
        // A simulated scanner that another process holds is there, but busy: saying "No
        // Devices Found." would send the user looking for a missing scanner.
        // A holder that has not (yet) noted its process id still holds it.
        if (device_.simulator && device_.simulator->HeldElsewhere()) {
            const long holder = device_.simulator->LockHolder();
            throw CCmdError("The simulated scanner is busy: " +
                            (holder != 0 ? "process " + std::to_string(holder)
                                         : std::string("another process")) +
                            " is using it (state folder " + device_.simulator->StateDir().string() +
                            ").");
        }
        noDevice_ = true;
        throw CCmdError(TranslateText("No Devices Found."));
    }
    return *device_.scanner;
}

bool CCtlContext::Reconnect() {
    // Open identifies the scanner; an inquiry failure after the open is thrown, and the
    // transport then stays open until the context closes it.
    connected_ = Device().scanner->Open(0);
    return connected_;
}

void CCtlContext::CloseScanner() {
    // Also after an open whose identification failed: the transport is open then.
    if (device_.scanner) {
        device_.scanner->Close();
    }
    connected_ = false;
}

std::optional<std::string> CCtlContext::ReplayMismatch() const {
    return device_.replay ? device_.replay->Mismatch() : std::nullopt;
}

std::optional<std::string> CCtlContext::ReplayUnplayed() const {
    return device_.replay ? device_.replay->Unplayed() : std::nullopt;
}

IDeviceArrivalSource* CCtlContext::Arrivals() {
    return Device().arrivals.get();
}

std::string CCtlContext::ExplainFailure(const CCmdError& error) const {
    if (noDevice_ && !connected_) {
        const auto device = CDeviceSelection::ParseDevice(options_.device);
        const auto kind = device ? std::optional(device->kind) : std::nullopt;
        if (kind == CDeviceSelection::Kind::Replay) {
            return "The trace " + device->replayFile.string() +
                   " was recorded where no scanner was found.";
        }
        if (kind == CDeviceSelection::Kind::Sim) {
            return "Searched: the simulated scanner (--device sim).";
        }
        const bool aspi = kind == CDeviceSelection::Kind::Aspi;
        // A scanner that is there but closed to this user is the likely case on a machine
        // without the udev rules; say so before what was searched.
        std::string access;
        if (environment_.findInaccessibleScanners) {
            access = CScannerAccessProbe::Explanation(
                environment_.findInaccessibleScanners(!aspi, true), environment_.udevRulesFile);
            if (!access.empty()) {
                access += '\n';
            }
        }
        if (aspi) {
            return access +
                   "Searched: SCSI generic devices (/dev/sg*) for a NORVEL HXD-118. --device sti "
                   "searches USB still-image devices; --device sim tries the simulated scanner.";
        }
        return access +
               "Searched: USB still-image devices (USB vendor 2E6A or 2E6B, product 0118). "
               "--device aspi searches SCSI generic devices (/dev/sg*); --device sim tries the "
               "simulated scanner.";
    }
    if (error.IsUnanswered() || error.IsShortTransfer()) {
        std::string text =
            "Check the scanner's cable and power; 'hxd118ctl identify' shows "
            "whether it answers again.";
        return addressContext_.empty() ? text
                                       : "The command worked on " + addressContext_ + ". " + text;
    }
    if (!error.IsScsiError()) {
        return "";
    }
    if (error.SenseKey() == 7) {
        return "The area is write-protected (sense key 7, DATA PROTECT): the scanner keeps "
               "it from being changed.";
    }
    if (error.Matches(5, 0x2000) && device_.scanner && device_.scanner->IsBootMode()) {
        return "The scanner runs its boot program, which does not take this command; "
               "'hxd118ctl reset' starts the normal firmware.";
    }
    // A newcomer's first scan on a fresh simulated scanner: its tray starts empty.
    if ((error.Matches(3, 0x3A00) || error.Matches(5, 0x3A00)) && device_.simulator) {
        return "The simulated scanner's tray is empty: 'hxd118ctl sim paper' puts paper on it.";
    }
    if (error.Matches(5, 0x2400) && !addressContext_.empty()) {
        return "The scanner refused the address: " + addressContext_ + ".";
    }
    return "";
}
