/*
 * Drives the factory window's steps against the scanner. Each step reads and commands the scanner,
 * keeps measured values in results_ and verdicts in found_, and lights its lamp with Mark, which
 * tells the UI. Open resets both and starts the key monitor. The serial-number, analog and
 * shipment steps hold the window lock, which pauses the monitor, while the launch stops the
 * monitor around the application. The shipment and close steps append the factory result line and,
 * when a file is configured, the line results record.
 */
#include "qa/CFactoryQAModeLogic.h"

#include <ctime>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/SensorStateOrZero.h"
#include "commands/CServiceUserData.h"
#include "commands/Commands.h"
#include "device/CCmdError.h"
#include "qa/CFactoryLineRecord.h"
#include "qa/CFactoryResultFile.h"
#include "qa/CFactorySerialNumber.h"
#include "qa/CLineResultsFile.h"

namespace {

// A prefix is cut to 63 characters, one less than this.
constexpr std::size_t kPrefixBuffer = 64;
constexpr int kAnalogPauseMs = 5000;
constexpr int kLaunchPauseMs = 100;

}  // namespace

CFactoryQAModeLogic::CFactoryQAModeLogic(Environment environment, Ui ui)
    : env_(std::move(environment)), ui_(std::move(ui)) {
    if (env_.scanner != nullptr) {
        // The monitor exists only with a scanner. The reader captures the scanner pointer, and the
        // poster goes through ui_, so a missing postState reads as a failed post and is repeated.
        monitor_ = std::make_unique<CFactoryKeyMonitor>(
            windowLock_, [scanner = env_.scanner] { return SensorStateOrZero(*scanner); },
            [this](std::uint32_t state) { return ui_.postState && ui_.postState(state); });
    }
}

CFactoryQAModeLogic::~CFactoryQAModeLogic() {
    Shut();
}

void CFactoryQAModeLogic::Log(const std::string& line) const {
    if (env_.log) {
        env_.log(line);
    }
}

int CFactoryQAModeLogic::IniInt(const std::string& section, const std::string& key,
                                int defaultValue) const {
    // Without a reader every key takes its default.
    return env_.readIniInt ? env_.readIniInt(section, key, defaultValue) : defaultValue;
}

// The environment's sleep is used first, then the scanner's clock. With neither, there is no wait.
void CFactoryQAModeLogic::Sleep(int milliseconds) const {
    if (env_.sleep) {
        env_.sleep(milliseconds);
    } else if (env_.scanner != nullptr) {
        env_.scanner->WaitClock().SleepFor(std::chrono::milliseconds(milliseconds));
    }
}

void CFactoryQAModeLogic::Mark(Step step) {
    lamps_[step] = true;
    if (ui_.changed) {
        ui_.changed();
    }
}

void CFactoryQAModeLogic::Open() {
    // Both are cleared so that a record covers one opening only. The opened time becomes the
    // record's start.
    results_ = {};
    found_ = {};
    found_.opened = std::chrono::system_clock::now();
    if (env_.profile != nullptr) {
        selectedApplication_.Read(*env_.profile, CFactoryMeasurementLaunch::kProfileSection,
                                  CFactoryMeasurementLaunch::kProfileEntry, "");
    }
    CScannerCorvid* scanner = env_.scanner;
    const std::string label = scanner != nullptr ? scanner->ProductLabel() : std::string();
    prefix_ = env_.readIniString ? env_.readIniString("Serial Number", label, "COR") : "COR";
    if (prefix_.size() >= kPrefixBuffer) {
        prefix_.resize(kPrefixBuffer - 1);
    }
    std::string serial;
    if (scanner != nullptr) {
        try {
            serial = scanner->ReadSerialNumber();
            remainder_ = CFactorySerialNumber::Remainder(serial, prefix_);
        } catch (const CCmdError&) {
            // With the serial cleared, the title is built without it.
            serial.clear();
        }
    }
    title_ = CFactorySerialNumber::Title(scanner != nullptr ? scanner->IdentificationText() : "",
                                         serial);
    if (monitor_) {
        // A monitor that fails to start is ignored.
        monitor_->Start();  // the window still opens without it
    }
}

void CFactoryQAModeLogic::Shut() {
    if (monitor_) {
        monitor_->Stop();
    }
}

void CFactoryQAModeLogic::SensorCheckStarted() {
    Mark(kSensorCheck);
}

void CFactoryQAModeLogic::SerialNumberProcedure(const std::string& entry) {
    const std::optional<std::string> kept = CFactorySerialNumber::Kept(entry);
    // A rejected entry shows the length message and changes nothing.
    if (!kept) {
        if (ui_.message) {
            ui_.message(TranslateText(CFactorySerialNumber::kLengthMessage),
                        TranslateText("HXD-118 Tool"));
        }
        return;
    }
    serialField_ = *kept;
    if (ui_.changed) {
        ui_.changed();
    }
    if (env_.scanner == nullptr) {
        return;
    }
    // SetSerialNumber is not guarded here, so a command error leaves found_ and the title
    // unchanged.
    env_.scanner->SetSerialNumber(CFactorySerialNumber::Field(*kept));
    found_.serialSet = *kept;
    title_ = CFactorySerialNumber::Title(env_.scanner->IdentificationText(), *kept);
    Mark(kSerialNumber);
}

void CFactoryQAModeLogic::SerialNumberStep(const std::string& entry) {
    const std::lock_guard lock(*windowLock_);
    SerialNumberProcedure(entry);
    Mark(kSerialNumber);
}

void CFactoryQAModeLogic::RegistrationStep() {
    if (env_.scanner == nullptr) {
        return;
    }
    CFactoryRegistrationStep::Device device = CFactoryRegistrationStep::On(*env_.scanner);
    // The environment's sleep replaces the device's wait.
    if (env_.sleep) {
        device.wait = env_.sleep;
    }
    // The scans take a while: the window stays responsive behind a wait window, which shows
    // a command error itself (the step then ends without lamp and without a result).
    std::optional<CFactoryRegistrationStep::Outcome> measured;
    ui_.runWait(TranslateText("Wait!"), false, [&] {
        measured = CFactoryRegistrationStep::Measure(device);
        return 0;
    });
    // measured stays empty when the wait window's work threw.
    if (!measured) {
        return;
    }
    const CFactoryRegistrationStep::Outcome& outcome = *measured;
    results_.registration = static_cast<float>(outcome.mm);
    found_.registration = outcome;
    // A value that was not written shows a message and gives neither a lamp nor the settle step.
    if (!outcome.written) {
        if (ui_.message) {
            ui_.message(CFactoryRegistrationStep::Message(
                            outcome, [](const char* text) { return TranslateText(text); }),
                        TranslateText("HXD-118 Tool"));
        }
        return;
    }
    Mark(kRegistration);
    ui_.runWait(TranslateText("Wait!"), false, [&] {
        CFactoryRegistrationStep::Settle(device);
        return 0;
    });
}

void CFactoryQAModeLogic::AnalogCheckStep() {
    // The lock is held for the whole step, so the monitor reads no status while the check reads
    // it.
    const std::lock_guard lock(*windowLock_);
    CScannerCorvid* scanner = env_.scanner;
    if (scanner == nullptr) {
        return;
    }
    // A failed adjustment leaves the sensor's light unknown: the readings would mean nothing.
    try {
        scanner->AdjustLampAnapro(true);
    } catch (const CCmdError& error) {
        if (ui_.error) {
            ui_.error(error.Text());
        }
        return;
    }
    // The band is stored for the line record's limits, while Run reads it again on every trial.
    found_.analogMin = IniInt(CFactoryAnalogCheck::kSection, "RegiMidAnalogMin", 0);
    found_.analogMax = IniInt(CFactoryAnalogCheck::kSection, "RegiMidAnalogMax", 44);
    const auto check = [this, scanner](CFactoryAnalogCheck::Side side) {
        const bool on = side == CFactoryAnalogCheck::Side::On;
        CFactoryAnalogCheck::Outcome outcome;
        const int result = ui_.runWait(TranslateText(kAnalogWaitText), true, [&, scanner] {
            outcome = CFactoryAnalogCheck::Run(
                side,
                [scanner]() -> std::optional<int> {
                    std::array<Byte, 16> status{};
                    const int got =
                        scanner->DataIn(commands::ReadStatus(), status.data(), status.size());
                    // A reply shorter than 16 bytes makes the check fail without a message.
                    if (got < static_cast<int>(status.size())) {
                        return std::nullopt;
                    }
                    return status[2];
                },
                [this](const std::string& section, const std::string& key, int defaultValue) {
                    return IniInt(section, key, defaultValue);
                },
                [this, on](int value) {
                    (on ? results_.analogOn : results_.analogOff) = static_cast<float>(value);
                });
            return outcome.result;
        });
        (on ? found_.analogOn : found_.analogOff) = result == 0;
        // Only a reading outside the band brings a message.
        if (!outcome.message.empty() && ui_.message) {
            ui_.message(outcome.message, TranslateText(CFactoryAnalogCheck::kErrorCaption));
        }
        return result == 0;
    };
    // When Regi On fails, no sheet is fed and analogOff stays unset, so the record gets no Regi
    // Off item.
    if (!check(CFactoryAnalogCheck::Side::On)) {
        return;
    }
    try {
        scanner->duplex = 0;
        scanner->bitsPerSample = 8;
        scanner->samplesPerPixel = 3;
        scanner->imageComposition = 5;
        scanner->xResolution = 300;
        scanner->yResolution = 300;
        scanner->furtherValues[0] = scanner->furtherValues[1] = 128;
        scanner->SetWidth(210);
        // The sheet is fed through; its image is not wanted.
        scanner->Acquisition().ScanSheet(0, 0, 210, 297, 300, 300, true, false, 3);
    } catch (const CCmdError& error) {
        // A scan error is shown, but the step goes on to the pause and the Regi Off check.
        if (ui_.error) {
            ui_.error(error.Text());
        }
    } catch (int) {
        if (ui_.error) {
            ui_.error(TranslateText("Not enough memory."));
        }
    }
    // The 5 second pause runs behind a wait window so that the window stays responsive.
    ui_.runWait(TranslateText(kAnalogWaitText), true, [this] {
        Sleep(kAnalogPauseMs);
        return 0;
    });
    if (!check(CFactoryAnalogCheck::Side::Off)) {
        return;
    }
    // The lamp is lit only when both sides pass.
    Mark(kAnalogCheck);
}

void CFactoryQAModeLogic::Launch(bool markLamp) {
    CScannerCorvid* scanner = env_.scanner;
    if (scanner == nullptr) {
        return;
    }
    // Each is dropped on its own: the launch goes on, the measurement does not depend on them.
    try {
        scanner->ClearCounters();
    } catch (const CCmdError&) {
    }
    try {
        scanner->VendorFE();
    } catch (const CCmdError&) {
    }
    // The monitor is stopped before Close so that no read reaches a closed scanner.
    if (monitor_) {
        monitor_->Stop();
    }
    scanner->DrainPendingTexts();
    scanner->Close();
    Sleep(kLaunchPauseMs);

    const std::string identification = scanner->IdentificationText();
    const int index = CFactoryMeasurementLaunch::LaunchIndex(identification);
    const std::string application = selectedApplication_.Value();
    CFactoryMeasurementLaunch::Outcome outcome;
    // Without a launcher the outcome stays empty: not started and no message.
    if (env_.launcher != nullptr) {
        ui_.runWait(TranslateText(kLaunchWaitText), false, [&] {
            outcome =
                CFactoryMeasurementLaunch::Run(index, application, identification, *env_.launcher,
                                               [this](const std::string& line) { Log(line); });
            return 0;
        });
    }
    // The chosen application is saved only after it has run.
    if (outcome.started && env_.profile != nullptr) {
        selectedApplication_.Save(*env_.profile);
    }
    // The finding is set only when an application was due, so other scanners get no measurement
    // item.
    if (index == 0) {
        found_.measurementStarted = outcome.started;
    }

    // The application may have reset the scanner: then it is connected afresh.
    try {
        // When the plain open fails, the open with 0 is tried. Errors from either are ignored.
        if (!scanner->Open()) {
            scanner->Open(0u);
        }
    } catch (const CCmdError&) {
    }
    // The monitor is restarted even when reconnecting failed.
    if (monitor_) {
        monitor_->Start();
    }
    if (!outcome.message.empty() && ui_.message) {
        ui_.message(outcome.message, TranslateText("HXD-118 Tool"));
    }
    if (markLamp) {
        Mark(kMeasurement);
    }
}

void CFactoryQAModeLogic::MeasurementStep(bool markLamp) {
    Launch(markLamp);
}

void CFactoryQAModeLogic::ApplicationChosen(const std::filesystem::path& chosen) {
    selectedApplication_.Set(CFactoryMeasurementLaunch::StoredPath(chosen));
    // Choosing a program launches it at once, without lighting the measurement lamp.
    Launch(false);
}

std::optional<int> CFactoryQAModeLogic::ShipmentSetupStep() {
    const std::lock_guard lock(*windowLock_);
    Mark(kShipment);
    CScannerCorvid* scanner = env_.scanner;
    if (scanner == nullptr) {
        return std::nullopt;
    }
    // The wait window has an empty title. A failed counter reset is ignored.
    ui_.runWait("", false, [scanner] {
        try {
            scanner->ClearCounters();
        } catch (const CCmdError&) {
        }
        return 0;
    });
    // Errors from the sleep and power-off settings are ignored, unlike an FEh failure.
    try {
        scanner->SetSleepTime(CServiceUserData::kFactorySleepTime);
        scanner->SetAutoPowerOffTime(CServiceUserData::kFactoryAutoPowerOffTime);
    } catch (const CCmdError&) {
    }
    // Without FEh the scanner is not set up for shipment: the operator sees why and the
    // window stays open for another try instead of recording a scanner as shipped.
    try {
        scanner->VendorFE();
    } catch (const CCmdError& error) {
        if (ui_.error) {
            ui_.error(error.Text());
        }
        return std::nullopt;
    }
    // The result is appended only after FEh succeeded.
    AppendResultLine();
    return kResultShipped;
}

int CFactoryQAModeLogic::CloseStep() {
    if (env_.scanner != nullptr) {
        try {
            env_.scanner->VendorFE();
        } catch (const CCmdError&) {
            // A failed FEh ends the close without appending a result line.
            return kResultClosed;
        }
    }
    AppendResultLine();
    return kResultClosed;
}

std::string CFactoryQAModeLogic::ReadSerialQuietly() {
    // In boot mode no command is sent and the serial number is empty.
    if (env_.scanner == nullptr || env_.scanner->IsBootMode()) {
        return {};
    }
    try {
        return env_.scanner->ReadSerialNumber();
    } catch (const CCmdError&) {
        return {};
    }
}

std::string CFactoryQAModeLogic::ResultRecord() {
    return ResultRecord(ReadSerialQuietly());
}

std::string CFactoryQAModeLogic::ResultRecord(const std::string& serial) const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // time is null when the conversion fails and is passed on as it is.
    const std::tm* time = localtime_r(&now, &local);
    return CFactoryResultFile::Record(time, CFactoryResultFile::SerialColumn(serial), results_);
}

void CFactoryQAModeLogic::AppendResultLine() {
    std::string error;
    std::optional<CFactoryResultFile> file;
    // A configured path takes precedence. Otherwise the file on the desktop is used, and a failure
    // leaves its reason in error.
    if (!env_.resultFile.empty()) {
        file.emplace(env_.resultFile);
    } else {
        file = CFactoryResultFile::OnDesktop(&error);
    }
    // The serial number is read once and goes into both records.
    const std::string serial = ReadSerialQuietly();
    if (!env_.lineResultsFile.empty()) {
        const std::string revision =
            env_.scanner != nullptr ? env_.scanner->FirmwareRevision() : std::string();
        try {
            CLineResultsFile::Append(env_.lineResultsFile,
                                     CFactoryLineRecord::Build(found_, results_, serial, revision));
        } catch (const std::runtime_error& failure) {
            Log(std::string("Cannot write the line results file: ") + failure.what() + "\n");
            if (ui_.message) {
                ui_.message(TranslateText(kLineResultsError) + "\n" + failure.what(),
                            TranslateText("HXD-118 Tool"));
            }
        }
    }
    // An absent file or a failed append reports the error text that OnDesktop or Append left.
    if (!file || !file->Append(ResultRecord(serial), &error)) {
        Log("Cannot write the factory result file: " + error + "\n");
        if (ui_.message) {
            ui_.message(TranslateText(kResultFileError) + "\n" + error,
                        TranslateText("HXD-118 Tool"));
        }
    }
}
