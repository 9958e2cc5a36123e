#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "health/CHealthAttribute.h"
#include "health/CHealthErrorCode.h"
#include "health/CHealthLedDrive.h"
#include "health/CHealthLineProfile.h"
#include "health/HealthState.h"

// How worn one scanner is: a verdict and the attributes it comes from, and the series a
// picture of it needs (the levels across the line, the LED drives against their highest,
// the error log by code). Made by CHealthCollector from reads of the scanner, written to
// JSON by HealthJson (as `hxd118ctl health --json` prints it and the support bundle keeps it
// as health.json), and read back from an earlier bundle to show what changed since.
struct CHealthReport {
    std::string serial;  // the scanner's serial number; empty when it could not be read
    std::string model;
    std::string firmware;                     // the firmware revision from the identification
    std::optional<std::uint32_t> totalCount;  // sheets fed over the scanner's life
    std::string created;                      // when the report was made, UTC, ISO 8601
    bool simulated = false;

    std::vector<CHealthAttribute> attributes;
    std::vector<CHealthLineProfile> lines;
    std::vector<CHealthLedDrive> leds;
    std::vector<CHealthErrorCode> errorCodes;  // most frequent first

    // Set when compared with an earlier report (health --against): that report's time and
    // total count.
    std::string baselineCreated;
    std::optional<std::uint32_t> baselineTotalCount;

    // The worst state of the attributes; kUnknown when none could be measured.
    HealthState Verdict() const;
    // The attribute with the key, or null.
    const CHealthAttribute* Find(const std::string& key) const;
    CHealthAttribute* Find(const std::string& key);
};
