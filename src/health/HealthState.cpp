/*
 * Converts health states to and from the short keys used in JSON and the text table, and picks the
 * worse of two states by their enum values.
 */
#include "health/HealthState.h"

namespace Health {

std::string StateKey(HealthState state) {
    switch (state) {
        case HealthState::kHealthy:
            return "healthy";
        case HealthState::kWatch:
            return "watch";
        case HealthState::kService:
            return "service";
        case HealthState::kUnknown:
            break;
    }
    return "unknown";
}

std::string StateText(HealthState state) {
    return state == HealthState::kService ? "service needed" : StateKey(state);
}

std::optional<HealthState> StateFromKey(std::string_view key) {
    // Only the keys are matched, so "service needed" from StateText reads back as nullopt.
    for (const HealthState state : {HealthState::kUnknown, HealthState::kHealthy,
                                    HealthState::kWatch, HealthState::kService}) {
        if (key == StateKey(state)) {
            return state;
        }
    }
    return std::nullopt;
}

HealthState Worse(HealthState a, HealthState b) {
    // kUnknown is -1, so any measured state beats it, while Worse(kWatch, kService) gives
    // kService.
    return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

}  // namespace Health
