#include "health/CHealthCollector.h"

#include <ctime>

#include "Scanner/CScannerCorvid.h"

namespace {

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

CHealthCollector::CHealthCollector(CScannerCorvid& scanner, Settings settings)
    : scanner_(scanner), settings_(std::move(settings)) {}

CHealthReport CHealthCollector::Collect(const Progress& progress) {
    CHealthReport report;
    report.created = UtcNow();
    report.simulated = settings_.simulated;
    if (progress) {
        progress("Reading the scanner's identification");
    }
    report.firmware = scanner_.FirmwareRevision();
    report.model = scanner_.ModelLabel();
    return report;
}
