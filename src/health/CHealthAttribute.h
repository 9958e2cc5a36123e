#pragma once

#include <optional>
#include <string>

#include "health/HealthState.h"

// One measured property of the scanner's wear, as a disk's SMART attribute: a value, the
// range it must stay in, how it stands and what to do when it is not healthy.
//
// The range: below low or above high the scanner needs service; between a limit and its
// watch threshold (watchLow, watchHigh) it is to be watched. A limit that does not apply is
// empty. An attribute whose value is not a number (a firmware version, the newest error
// code) carries it in valueText and its expectation in limitText, and has no numeric value.
struct CHealthAttribute {
    std::string key;     // stable and unique in a report, e.g. "led_headroom.front.red"
    std::string name;    // for people, e.g. "LED drive headroom"
    std::string side;    // "front", "back" or empty when the attribute has no side
    std::string colour;  // "red", "green", "blue", "gray" or empty
    std::optional<double> value;
    std::string
        valueText;  // the value as shown, with its unit; for non-numeric attributes the value
    std::optional<double> low;
    std::optional<double> high;
    std::optional<double> watchLow;
    std::optional<double> watchHigh;
    std::string limitText;  // the limit as shown (e.g. "<= 8191", "= 01.23")
    std::string unit;       // "%", "counts", "dots", "sheets", "records", or empty
    HealthState state = HealthState::kUnknown;
    std::string advice;  // what to do; empty when healthy
    // Set when compared with an earlier report of the same scanner: the change of value per
    // 1000 sheets fed between the two, and, where it drifts towards a limit, the sheets
    // left until it reaches it at that rate.
    std::optional<double> changePer1000;
    std::optional<double> sheetsLeft;

    // The state the value gives against the limits; kUnknown without a value.
    HealthState StateOfValue() const;
};
