/*
 * Folds the attributes into one verdict and finds an attribute by key, either read-only or for
 * changing in place.
 */
#include "health/CHealthReport.h"

#include <utility>

HealthState CHealthReport::Verdict() const {
    HealthState verdict = HealthState::kUnknown;
    for (const CHealthAttribute& attribute : attributes) {
        verdict = Health::Worse(verdict, attribute.state);
    }
    return verdict;
}

const CHealthAttribute* CHealthReport::Find(const std::string& key) const {
    for (const CHealthAttribute& attribute : attributes) {
        if (attribute.key == key) {
            return &attribute;
        }
    }
    return nullptr;
}

CHealthAttribute* CHealthReport::Find(const std::string& key) {
    // Reuses the const search; the cast only removes the const that as_const added to this
    // non-const report.
    return const_cast<CHealthAttribute*>(std::as_const(*this).Find(key));
}
