/*
 * Turns the factory findings and the measured results into one line record. Each finding that was
 * set adds an item with its value, its limits and its outcome. The record passes only when every
 * item is OK, so a record without any items passes.
 */
#include "qa/CFactoryLineRecord.h"

#include <cstdio>

#include "base/BuildInfo.h"

namespace {

// The output is cut to fit 48 bytes.
std::string Fixed(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

const char* Outcome(bool ok) {
    return ok ? "OK" : "NG";
}

}  // namespace

CLineRecord CFactoryLineRecord::Build(const CFactoryQAModeLogic::Findings& found,
                                      const CFactoryResults& results, const std::string& serial,
                                      const std::string& revision) {
    CLineRecord record;
    record.station = "factory";
    record.serial = serial;
    record.revision = revision;
    record.toolVersion = BuildInfo::kVersion;
    record.start = found.opened;
    record.end = std::chrono::system_clock::now();
    // The limits of the registration in millimetres: +-18.89 lines of 600 dpi.
    const double limitMm = CFactoryRegistrationStep::Millimetres(CFactoryRegistrationStep::kLimit);
    // The outcome of the registration item follows whether the measured value was written, not the
    // value itself.
    if (found.registration) {
        record.items.push_back({"Registration", Fixed("%.2f", found.registration->mm),
                                Fixed("%.2f", -limitMm), Fixed("%.2f", limitMm),
                                Outcome(found.registration->written)});
    }
    // The value is the last Regi On reading stored in results. With min 0 and max 44 the low limit
    // is max(0, 45) = 45, which matches Passes, and there is no high limit.
    if (found.analogOn) {
        // Above the middle band: more than its upper bound, at least its lower one.
        record.items.push_back({"Analog Check.Regi On", Fixed("%.0f", results.analogOn),
                                std::to_string(std::max(found.analogMin, found.analogMax + 1)), "",
                                Outcome(*found.analogOn)});
    }
    if (found.analogOff) {
        // The upper bound of the band is excluded, so with 0 and 44 the limits given are 0 and 43.
        record.items.push_back({"Analog Check.Regi Off", Fixed("%.0f", results.analogOff),
                                std::to_string(found.analogMin),
                                std::to_string(found.analogMax - 1), Outcome(*found.analogOff)});
    }
    if (found.serialSet) {
        // Once a serial number is set, this item is always OK.
        record.items.push_back({"Serial Number", *found.serialSet, "", "", "OK"});
    }
    if (found.measurementStarted) {
        record.items.push_back({"Automatic Measurement",
                                *found.measurementStarted ? "started" : "not started", "", "",
                                Outcome(*found.measurementStarted)});
    }
    // The record starts as passed, so any single NG item makes it fail.
    record.passed = true;
    for (const CLineResultItem& item : record.items) {
        record.passed = record.passed && item.outcome == "OK";
    }
    return record;
}
