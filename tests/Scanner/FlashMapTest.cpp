/*
 * Checks the flash block table of CCorvidFlash and the ownership rules of CFlashMapPtr. A
 * parameterised table pins chosen block starts and sizes, a walk checks that blocks 1 to 19 tile
 * the program area, and further cases cover indexes outside the table and the ends of the
 * protected region. CountingMap raises a shared counter when it is destroyed, so the holder test
 * can see which maps were freed.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Scanner/CCorvidFlash.h"
#include "Scanner/CFlashMapPtr.h"

namespace {

struct FlashBlockCase {
    int index;
    std::uint32_t start;
    std::uint32_t size;
};

class CorvidFlashBlocks : public ::testing::TestWithParam<FlashBlockCase> {};

TEST_P(CorvidFlashBlocks, StartAndSize) {
    const FlashBlockCase& c = GetParam();
    CCorvidFlash map;
    EXPECT_EQ(map.BlockStart(c.index), c.start);
    EXPECT_EQ(map.BlockSize(c.index), c.size);
}

// Neighbouring rows chain: block 16 starts at 0x100F0000 with 0x8000 bytes and ends at 0x100F8000,
// where block 17 starts.
INSTANTIATE_TEST_SUITE_P(
    Table, CorvidFlashBlocks,
    ::testing::Values(FlashBlockCase{0, 0x00004000, 0x8000}, FlashBlockCase{1, 0x10000000, 0x10000},
                      FlashBlockCase{7, 0x10060000, 0x10000}, FlashBlockCase{15, 0x100E0000, 0x10000},
                      FlashBlockCase{16, 0x100F0000, 0x8000}, FlashBlockCase{17, 0x100F8000, 0x2000},
                      FlashBlockCase{18, 0x100FA000, 0x2000}, FlashBlockCase{19, 0x100FC000, 0x4000},
                      FlashBlockCase{20, 0x10100000, 0x10000}));

TEST(CCorvidFlash, BlockWalkCoversProgramAreaWithoutGapsAndEndsAfter21) {
    CCorvidFlash map;
    int count = 0;
    std::uint32_t expectedStart = 0x10000000;
    // The walk ends at the first size of 0. Blocks 0 and 20 are counted but left out of the gap
    // check.
    for (int i = 0; map.BlockSize(i) != 0; ++i, ++count) {
        if (i >= 1 && i <= 19) {
            EXPECT_EQ(map.BlockStart(i), expectedStart) << "block " << i;
            expectedStart += map.BlockSize(i);
        }
    }
    EXPECT_EQ(count, 21);
    EXPECT_EQ(expectedStart, 0x10100000u);
}

TEST(CCorvidFlash, MissingBlocksHaveNoSizeAndNoStart) {
    CCorvidFlash map;
    for (int index : {-1, 21, 1000}) {
        EXPECT_EQ(map.BlockSize(index), 0u) << index;
        EXPECT_THROW(map.BlockStart(index), std::out_of_range) << index;
    }
}

TEST(CCorvidFlash, ProtectedRegionIncludesBothEnds) {
    CCorvidFlash map;
    EXPECT_TRUE(map.InProtectedRegion(0x10060000));
    EXPECT_TRUE(map.InProtectedRegion(0x10070000));
    EXPECT_FALSE(map.InProtectedRegion(0x1005FFFF));
    EXPECT_FALSE(map.InProtectedRegion(0x10070001));
}

// Counts destructions so the holder's ownership can be observed.
class CountingMap : public CCorvidFlash {
public:
    explicit CountingMap(int& destroyed) : destroyed_(destroyed) {}
    ~CountingMap() override { ++destroyed_; }

private:
    int& destroyed_;
};

TEST(CFlashMapPtr, DestroysOnlyOwnedMaps) {
    int destroyed = 0;
    CountingMap borrowed(destroyed);
    {
        CFlashMapPtr holder;
        EXPECT_FALSE(holder);
        holder.Reset(std::make_unique<CountingMap>(destroyed));
        EXPECT_TRUE(holder.Owns());
        holder.Reset(std::make_unique<CountingMap>(destroyed));
        // Replacing an owned map destroys the one held before.
        EXPECT_EQ(destroyed, 1);
        holder.Borrow(&borrowed);
        // Borrowing frees the second owned map.
        EXPECT_EQ(destroyed, 2);
        EXPECT_EQ(holder.Get(), &borrowed);
    }
    // Leaving scope leaves the borrowed map alive.
    EXPECT_EQ(destroyed, 2);
}

}  // namespace
