/*
 * Wraps the scanner's component, serial-number and error-log commands for the check window, and
 * keeps the last component and error rows for Components and ErrorRecords. UpdateErrorLog and
 * SetSerialNumber turn a CCmdError into returned text, and ReadSerialNumber turns it into an empty
 * string.
 */
#include "service/CCheckDeviceLogic.h"

#include "Scanner/CScanner.h"
#include "device/CCmdError.h"

CCheckDeviceLogic::CCheckDeviceLogic(CScanner& scanner, LogWriter log)
    : scanner_(scanner), log_(std::move(log)) {}

const std::vector<CCheckDeviceLogic::Component>& CCheckDeviceLogic::ReadComponents() {
    // Earlier rows are dropped first, so a read that fails at index 0 leaves an empty list.
    components_.clear();
    for (int index = 0; index < kMaxComponents; ++index) {
        Component component;
        if (!scanner_.ReadComponentVersion(static_cast<std::uint16_t>(index), component.device,
                                           component.version)) {
            break;
        }
        if (log_) {
            log_("DeviceName = " + component.device + "\n");
            log_("Version = " + component.version + "\n");
        }
        components_.push_back(std::move(component));
    }
    return components_;
}

std::string CCheckDeviceLogic::ReadSerialNumber() {
    try {
        return scanner_.ReadSerialNumber();
    } catch (const CCmdError&) {
        // The box simply stays empty when the page cannot be read.
        return {};
    }
}

std::optional<std::string> CCheckDeviceLogic::UpdateErrorLog() {
    errors_.clear();
    std::vector<std::string> times;
    std::vector<std::string> codes;
    try {
        scanner_.ReadErrorLog(kErrorLogRecords, times, codes);
    } catch (const CCmdError& error) {
        return error.Text();
    }
    // Rows are paired by index and stop at the shorter list, so 3 codes and 2 times give 2 rows.
    for (std::size_t i = 0; i < codes.size() && i < times.size(); ++i) {
        errors_.push_back({codes[i], times[i]});
    }
    return std::nullopt;
}

std::optional<std::string> CCheckDeviceLogic::SetSerialNumber(std::string_view text) {
    try {
        scanner_.SetSerialNumberText(text);
    } catch (const CCmdError& error) {
        return error.Text();
    }
    return std::nullopt;
}
