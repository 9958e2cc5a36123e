#pragma once

#include <optional>
#include <string>

#include "qa/CSensorCheckCloseCounter.h"
#include "qa/CSensorCheckWorker.h"

class CProfileStore;
class CScannerCorvid;

// The factory sensor check without its window: the worker that reads the sensors, the
// counter that closes the window once the inputs have all been seen, and the registration
// sensor button's adjustment, with what closing owes the scanner after it. The window calls
// these from its user-interface thread.
class CFactorySensorCheck {
public:
    // section: the profile section of the settings, the window's caption as shown.
    CFactorySensorCheck(CScannerCorvid& scanner, const CProfileStore& profile,
                        const std::string& section, CSensorCheckWorker::Timing timing = {});
    ~CFactorySensorCheck();
    CFactorySensorCheck(const CFactorySensorCheck&) = delete;
    CFactorySensorCheck& operator=(const CFactorySensorCheck&) = delete;

    // Starts the worker; false when it could not be (the window opens without it).
    bool Start();
    CSensorCheckWorker& Worker() { return worker_; }

    // One timer tick: true when the window closes now.
    bool Tick() { return closeCounter_.Tick(worker_.Operated()); }

    // The registration sensor button: the quick lamp and analog adjustment. Answers the
    // error's text when a command failed; the adjustment counts as run either way.
    std::optional<std::string> AdjustForRegistrationSensor();
    bool AdjustmentRan() const { return adjustmentRan_; }

    // Closing: the worker ends; when the adjustment ran, it runs again and a short sheet is
    // fed through. Without the adjustment no further command is sent. Answers the error's
    // text when a command failed. Only the first call acts.
    std::optional<std::string> Close();

private:
    CScannerCorvid& scanner_;
    CSensorCheckWorker worker_;
    CSensorCheckCloseCounter closeCounter_;
    bool adjustmentRan_ = false;
    bool closed_ = false;
};
