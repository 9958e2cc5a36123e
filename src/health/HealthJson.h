#pragma once

#include <nlohmann/json.hpp>

#include "health/CHealthReport.h"

// The JSON form of a health report: what `hxd118ctl health --json` prints and what the
// support bundle keeps as health.json. Keys (documented in docs/hxd118ctl.md):
//
//   format            1; a reader refuses a larger major format
//   verdict           "healthy", "watch", "service" or "unknown"
//   serial, model, firmware, created, simulated
//   total_count       sheets fed over the scanner's life, or null
//   attributes        [{key, name, side, colour, value, value_text, low, high, watch_low,
//                       watch_high, limit_text, unit, state, advice, change_per_1000,
//                       sheets_left}], a limit or value that does not apply is null
//   lines             [{side, colour, white_target, white_raw, white_shaded, black_raw,
//                       black_shaded}], each a list of one value per column
//   leds              [{side, colour, drive, max_drive}]
//   error_codes       [{code, count, newest_time, hardware}]
//   baseline          {created, total_count} when compared with an earlier report, else null
namespace HealthJson {

constexpr int kFormat = 1;

nlohmann::json ToJson(const CHealthReport& report);
// Throws std::runtime_error naming the key that is missing or of the wrong kind. Keys this
// version does not know are ignored, so that a later tool's report still reads.
CHealthReport FromJson(const nlohmann::json& json);

}  // namespace HealthJson
