/*
 * Runs the factory sensor check's worker and its adjustment commands for the window. The worker
 * reads sensor states through SensorStateOrZero with settings from the profile section; Start
 * launches it, while Close and the destructor stop it. Command errors from the adjustments come
 * back as their text instead of propagating.
 */
#include "qa/CFactorySensorCheck.h"

#include "Scanner/CScannerCorvid.h"
#include "Scanner/SensorStateOrZero.h"
#include "device/CCmdError.h"
#include "qa/CSensorCheckAdjustment.h"

CFactorySensorCheck::CFactorySensorCheck(CScannerCorvid& scanner, const CProfileStore& profile,
                                         const std::string& section,
                                         CSensorCheckWorker::Timing timing)
    : scanner_(scanner),
      worker_([&scanner] { return SensorStateOrZero(scanner); },
              CSensorCheckWorker::ReadSettings(profile, section), std::move(timing)) {}

CFactorySensorCheck::~CFactorySensorCheck() {
    worker_.Stop();
}

bool CFactorySensorCheck::Start() {
    return worker_.Start();
}

std::optional<std::string> CFactorySensorCheck::AdjustForRegistrationSensor() {
    // Set before the command, so a failed adjustment still makes Close repeat it and feed a short
    // sheet.
    adjustmentRan_ = true;
    try {
        CSensorCheckAdjustment::Adjust(scanner_);
    } catch (const CCmdError& error) {
        return error.Text();
    }
    return std::nullopt;
}

std::optional<std::string> CFactorySensorCheck::Close() {
    // After the first call, Close returns nothing and sends no command again.
    if (closed_) {
        return std::nullopt;
    }
    closed_ = true;
    worker_.Stop();
    if (!adjustmentRan_) {
        return std::nullopt;
    }
    try {
        CSensorCheckAdjustment::AdjustAndFeedShortSheet(scanner_);
    } catch (const CCmdError& error) {
        return error.Text();
    }
    return std::nullopt;
}
