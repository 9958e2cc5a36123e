#pragma once

#include <optional>
#include <string>
#include <string_view>

// How an attribute, and the scanner as a whole, stands. The order is the order of concern:
// the verdict of a report is the worst state of its attributes. kUnknown is an attribute
// that could not be measured (a read failed, the scanner is in its boot program); it is
// shown with the reason but does not make the verdict worse, so that a scanner is never
// called worn for what could not be asked.
enum class HealthState { kUnknown = -1, kHealthy = 0, kWatch = 1, kService = 2 };

namespace Health {

// "unknown", "healthy", "watch", "service" (the JSON and the text table use these).
std::string StateKey(HealthState state);
// "healthy", "watch", "service needed", "unknown" for a verdict line.
std::string StateText(HealthState state);
std::optional<HealthState> StateFromKey(std::string_view key);
// The worse of two states; kUnknown never wins over a measured state.
HealthState Worse(HealthState a, HealthState b);

}  // namespace Health
