#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/COviArchiveString.h"
#include "base/Translate.h"
#include "qa/CFactoryAnalogCheck.h"
#include "qa/CFactoryKeyMonitor.h"
#include "qa/CFactoryMeasurementLaunch.h"
#include "qa/CFactoryRegistrationStep.h"
#include "qa/CFactoryResults.h"

class CProfileStore;
class CScannerCorvid;
class IProcessLauncher;

// The factory window's work for one scanner on the line, apart from drawing: opening (the
// serial number prefix and the title), the numbered steps, the key monitor, the window lock
// the long steps hold, the step lamps and the factory results, and the line written to the
// factory result file when the window ends. The window supplies what it shows through Ui.
class CFactoryQAModeLogic {
public:
    enum Step {
        kSensorCheck = 0,
        kSerialNumber,
        kRegistration,
        kAnalogCheck,
        kMeasurement,
        kShipment,
        kStepCount
    };

    // Start-up's results of the window: 2 after closing, 4 after the shipment setup (the
    // scanner is not drained, saved or closed any more).
    static constexpr int kResultClosed = 2;
    static constexpr int kResultShipped = 4;

    static constexpr const char* kAnalogWaitText =
        Translatable("Wait!\nA minute to complete for Analog Check.");
    static constexpr const char* kLaunchWaitText = Translatable("Runnning the Application");
    static constexpr const char* kLineResultsError =
        Translatable("The line results file cannot be written:");
    static constexpr const char* kResultFileError = Translatable(
        "The factory result file cannot be written; this scanner's line is missing "
        "from it:");

    struct Environment {
        CScannerCorvid* scanner = nullptr;
        CProfileStore* profile = nullptr;
        // The tool INI's readers.
        std::function<int(const std::string& section, const std::string& key, int defaultValue)>
            readIniInt;
        std::function<std::string(const std::string& section, const std::string& key,
                                  const std::string& defaultValue)>
            readIniString;
        std::function<void(const std::string& line)> log;
        IProcessLauncher* launcher = nullptr;
        // Where the factory result file is; empty: the desktop's.
        std::filesystem::path resultFile;
        // The line results file (tool INI section "Line Results", key "File"); empty: none.
        std::filesystem::path lineResultsFile;
        // Waits of the steps (the settling and the pause between the two analog reads); the
        // scanner's clock when empty.
        std::function<void(int milliseconds)> sleep;
    };

    // What the window shows, called on the user-interface thread.
    struct Ui {
        // A modal wait window running the procedure on a worker; its result, or -1 after a
        // command error, whose text the wait window shows itself.
        std::function<int(const std::string& text, bool blinking, std::function<int()> procedure)>
            runWait;
        // A message box with an OK button and the caption.
        std::function<void(const std::string& text, const std::string& caption)> message;
        // A command error's text: a top-most box with an empty caption.
        std::function<void(const std::string& text)> error;
        // A lamp appeared, the title or the serial number field changed.
        std::function<void()> changed;
        // The key monitor's state, from its thread: false when it could not be delivered.
        std::function<bool(std::uint32_t state)> postState;
    };

    CFactoryQAModeLogic(Environment environment, Ui ui);
    ~CFactoryQAModeLogic();
    CFactoryQAModeLogic(const CFactoryQAModeLogic&) = delete;
    CFactoryQAModeLogic& operator=(const CFactoryQAModeLogic&) = delete;

    // Opening: results to 0, the selected application, the prefix, the serial number (a
    // command error leaves it empty), the title; then the key monitor starts.
    void Open();
    // Stops the key monitor (the window closes).
    void Shut();

    const std::string& Title() const { return title_; }
    const std::string& Prefix() const { return prefix_; }
    const std::string& Remainder() const { return remainder_; }
    // The serial number field after a procedure that kept the last eight characters.
    const std::string& SerialField() const { return serialField_; }
    bool Lamp(Step step) const { return lamps_[step]; }
    const CFactoryResults& Results() const { return results_; }
    const std::string& SelectedApplication() const { return selectedApplication_.Value(); }
    std::mutex& WindowLock() { return *windowLock_; }

    // Step 1: only its lamp; the window opens the sensor check window.
    void SensorCheckStarted();
    // The serial number procedure (the Enter key runs it without lock and without lamp when
    // refused). A command error passes on.
    void SerialNumberProcedure(const std::string& entry);
    // Step 2 ("&Set."): under the window lock, with the lamp also after a refused entry.
    void SerialNumberStep(const std::string& entry);
    // Step 3.
    void RegistrationStep();
    // Step 4, under the window lock.
    void AnalogCheckStep();
    // Step 5, or with markLamp false the launch that follows Select app.
    void MeasurementStep(bool markLamp = true);
    // Select app: the chosen file becomes the selected application (without its extension)
    // and the launch runs at once.
    void ApplicationChosen(const std::filesystem::path& chosen);
    // Step 6: the result of the window (kResultShipped), or nullopt when it stays open.
    std::optional<int> ShipmentSetupStep();
    // Step 7 (also the close box and Escape): kResultClosed.
    int CloseStep();

    // The record of the result file for the scanner now, and its appending (the file's
    // failure is said to the operator: the line would be lost otherwise).
    std::string ResultRecord();
    std::string ResultRecord(const std::string& serial) const;
    void AppendResultLine();

private:
    void Log(const std::string& line) const;
    int IniInt(const std::string& section, const std::string& key, int defaultValue) const;
    void Sleep(int milliseconds) const;
    void Mark(Step step);
    void Launch(bool markLamp);
    std::string ReadSerialQuietly();

    Environment env_;
    Ui ui_;
    // Shared with the key monitor's thread, which may outlive the window when a read hangs.
    std::shared_ptr<std::mutex> windowLock_ = std::make_shared<std::mutex>();
    std::unique_ptr<CFactoryKeyMonitor> monitor_;
    COviArchiveString selectedApplication_;
    std::string prefix_;
    std::string remainder_;
    std::string serialField_;
    std::string title_;
    std::array<bool, kStepCount> lamps_{};
    CFactoryResults results_;

public:
    // What each step found, for the line results file.
    struct Findings {
        std::chrono::system_clock::time_point opened;
        std::optional<CFactoryRegistrationStep::Outcome> registration;
        std::optional<bool> analogOn, analogOff;
        std::optional<std::string> serialSet;
        std::optional<bool> measurementStarted;
        int analogMin = 0, analogMax = 44;
    };
    const Findings& Found() const { return found_; }

private:
    Findings found_;
};
