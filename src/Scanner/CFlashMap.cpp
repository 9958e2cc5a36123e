/*
 * Start plus size is computed in 64 bits, so it cannot wrap.
 */
#include "Scanner/CFlashMap.h"

bool CFlashMap::InProtectedRegion(std::uint32_t address) const {
    const std::uint64_t start = ProtectedRegionStart();
    return address >= start && address <= start + ProtectedRegionSize();
}
