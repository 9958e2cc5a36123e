#pragma once

#include <cstdint>

// Which flash blocks a scanner has. Blocks are numbered from 0 without gaps, so a walk asks
// for index 0, 1, 2 ... until BlockSize answers 0. A block must be erased whole, by its start
// address, before it is written.
class CFlashMap {
public:
    virtual ~CFlashMap() = default;

    // Start address of the block; throws std::out_of_range for a block that does not exist.
    virtual std::uint32_t BlockStart(int index) const = 0;
    // Length of the block, or 0 when it does not exist.
    virtual std::uint32_t BlockSize(int index) const = 0;
    virtual std::uint32_t ProtectedRegionStart() const = 0;
    virtual std::uint32_t ProtectedRegionSize() const = 0;
    // True from the region's start up to and including start + size.
    bool InProtectedRegion(std::uint32_t address) const;

protected:
    CFlashMap() = default;
};
