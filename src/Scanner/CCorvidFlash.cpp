/*
 * Answers block extents by index: block 0, then fifteen evenly spaced 64 KB blocks, then a table
 * for indices 16 to 20; an index outside 0 to 20 has no block.
 */
#include "Scanner/CCorvidFlash.h"

#include <stdexcept>
#include <string>

namespace {

struct FlashBlockExtent {
    std::uint32_t start;
    std::uint32_t size;
};

constexpr FlashBlockExtent kSmallBlocks[] = {
    {0x100F0000, 0x8000},   // 16
    {0x100F8000, 0x2000},   // 17
    {0x100FA000, 0x2000},   // 18
    {0x100FC000, 0x4000},   // 19
    {0x10100000, 0x10000},  // 20
};

constexpr int kFirstSmallBlock = 16;

bool Exists(int index) {
    return index >= 0 && index < CCorvidFlash::kBlockCount;
}

FlashBlockExtent BlockAt(int index) {
    if (index == 0) {
        return {0x00004000, 0x8000};
    }
    if (index < kFirstSmallBlock) {
        // Example: index 7 gives 0x10000000 + 6 * 0x10000 = 0x10060000, the protected region's
        // start; index 15 gives 0x100E0000.
        return {0x10000000 + static_cast<std::uint32_t>(index - 1) * 0x10000, 0x10000};
    }
    return kSmallBlocks[index - kFirstSmallBlock];
}

}  // namespace

std::uint32_t CCorvidFlash::BlockStart(int index) const {
    if (!Exists(index)) {
        throw std::out_of_range("no flash block " + std::to_string(index));
    }
    return BlockAt(index).start;
}

std::uint32_t CCorvidFlash::BlockSize(int index) const {
    // Answers 0 instead of throwing, so a walk over the blocks ends at index 21.
    return Exists(index) ? BlockAt(index).size : 0;
}
