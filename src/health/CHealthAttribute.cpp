/*
 * Grades the value against its optional limits: outside low or high means service, outside a watch
 * threshold means watch.
 */
#include "health/CHealthAttribute.h"

HealthState CHealthAttribute::StateOfValue() const {
    if (!value) {
        return HealthState::kUnknown;
    }
    const double v = *value;
    if ((low && v < *low) || (high && v > *high)) {
        return HealthState::kService;
    }
    if ((watchLow && v < *watchLow) || (watchHigh && v > *watchHigh)) {
        return HealthState::kWatch;
    }
    return HealthState::kHealthy;
}
