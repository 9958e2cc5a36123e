/*
 * Builds the checker station's line record from the scanner and a finished run's items and
 * verdict.
 */
#include "qa/CCheckerLineRecord.h"

#include "Scanner/CScanner.h"
#include "base/BuildInfo.h"
#include "device/CCmdError.h"

CLineRecord CCheckerLineRecord::Make(CScanner& scanner, std::chrono::system_clock::time_point start,
                                     std::vector<CLineResultItem> items, bool passed) {
    CLineRecord record;
    record.station = "checker";
    try {
        record.serial = scanner.ReadSerialNumber();
    } catch (const CCmdError&) {
        // The serial number stays empty.
    }
    record.revision = scanner.FirmwareRevision();
    record.toolVersion = BuildInfo::kVersion;
    record.start = start;
    // The run's end is the time of this call, so the record closes when Make runs.
    record.end = std::chrono::system_clock::now();
    record.items = std::move(items);
    record.passed = passed;
    return record;
}
