#pragma once

#include "Scanner/CFlashMap.h"

// The flash of the HXD-118: a 32 KB block low in the address space, the 1 MB program area
// (fifteen 64 KB blocks and four small ones at its top) and one 64 KB block after it.
// Block 7 is the protected region.
class CCorvidFlash : public CFlashMap {
public:
    static constexpr int kBlockCount = 21;

    std::uint32_t BlockStart(int index) const override;
    std::uint32_t BlockSize(int index) const override;
    std::uint32_t ProtectedRegionStart() const override { return 0x10060000; }
    std::uint32_t ProtectedRegionSize() const override { return 0x10000; }
};
