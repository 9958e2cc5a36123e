/*
 * Tests for CAddressData, a record of bytes at a 32-bit address, and for CAddressDataList, which
 * owns such records. A record built with a null data pointer is filled with 0xFF bytes and counts
 * as not converted. The overlap length is checked from both sides. CopyOverlap writes only the
 * addresses two records share, and Equal compares only up to the shorter length. The helpers
 * Record and BytesOf build a record from literal bytes and read its bytes back.
 */
#include "Scanner/CAddressData.h"

#include <gtest/gtest.h>

#include <vector>

#include "Scanner/CAddressDataList.h"
#include "Scanner/CCorvidFlash.h"

namespace {

CAddressData Record(std::uint32_t address, std::vector<Byte> bytes) {
    return CAddressData(address, bytes.data(), bytes.size());
}

std::vector<Byte> BytesOf(const CAddressData& record) {
    return record.Buffer().Vector();
}

TEST(CAddressData, ConstructionForms) {
    const CAddressData empty;
    EXPECT_EQ(empty.Type(), CMessage::kAddressData);
    EXPECT_EQ(empty.Address(), 0u);
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_FALSE(empty.Converted());

    const CAddressData withBytes = Record(0x100, {1, 2, 3});
    EXPECT_TRUE(withBytes.Converted());
    EXPECT_EQ(BytesOf(withBytes), (std::vector<Byte>{1, 2, 3}));
    // A zero length counts as not converted, even when the data pointer is valid.
    EXPECT_FALSE(CAddressData(0x100, withBytes.Data(), 0).Converted());

    CCorvidFlash map;
    // A null data pointer gives a record of the map's block size, filled with 0xFF.
    const CAddressData erased(map.BlockStart(17), nullptr, map.BlockSize(17));
    EXPECT_FALSE(erased.Converted());
    EXPECT_EQ(erased.Address(), 0x100F8000u);
    EXPECT_EQ(BytesOf(erased), std::vector<Byte>(0x2000, 0xFF));

    const CAddressData copy(withBytes);
    EXPECT_EQ(copy.Address(), 0x100u);
    EXPECT_EQ(BytesOf(copy), BytesOf(withBytes));
}

struct OverlapCase {
    std::uint32_t aStart;
    std::size_t aLength;
    std::uint32_t bStart;
    std::size_t bLength;
    std::size_t overlap;
};

class AddressOverlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(AddressOverlap, IsSymmetricAndClampedAtZero) {
    const OverlapCase& c = GetParam();
    const CAddressData a(c.aStart, nullptr, c.aLength);
    const CAddressData b(c.bStart, nullptr, c.bLength);
    EXPECT_EQ(a.OverlapLength(b), c.overlap);
    EXPECT_EQ(b.OverlapLength(a), c.overlap);
}

// Worked row: a spans 0x100..0x10F and b spans 0x108..0x117, so they share 0x108..0x10F, which is
// 8 bytes. The row near the top of the 32-bit space expects 8, so an end address that wraps past
// 0xFFFFFFFF would fail it.
INSTANTIATE_TEST_SUITE_P(Table, AddressOverlap,
                         ::testing::Values(OverlapCase{0x100, 16, 0x108, 16, 8},
                                           OverlapCase{0x100, 16, 0x104, 4, 4},
                                           OverlapCase{0x100, 16, 0x110, 16, 0},
                                           OverlapCase{0x100, 16, 0x200, 16, 0},
                                           OverlapCase{0xFFFFFFF0, 16, 0xFFFFFFF8, 8, 8},
                                           OverlapCase{0x100, 0, 0x100, 16, 0}));

TEST(CAddressData, CopyOverlapWritesOnlySharedAddresses) {
    CAddressData target(0x100, nullptr, 8);
    // Only 0x104..0x107 lie inside the target, so bytes 1..4 land at offsets 4..7 and bytes 5 and
    // 6 are dropped.
    target.CopyOverlap(Record(0x104, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(BytesOf(target), (std::vector<Byte>{0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}));
    // The source spans 0xFE..0x100, so only its last byte, 7, reaches offset 0.
    target.CopyOverlap(Record(0xFE, {9, 8, 7}));
    EXPECT_EQ(BytesOf(target), (std::vector<Byte>{7, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}));
    target.CopyOverlap(Record(0x200, {9}));
    EXPECT_EQ(BytesOf(target), (std::vector<Byte>{7, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}));
}

TEST(CAddressData, EqualComparesTheShorterLength) {
    EXPECT_TRUE(Record(0, {1, 2, 3}).Equal(Record(0, {1, 2})));
    EXPECT_TRUE(Record(0, {1, 2}).Equal(Record(0, {1, 2, 3})));
    EXPECT_FALSE(Record(0, {1, 2, 3}).Equal(Record(0, {1, 9, 3})));
    // An empty record equals any record at the same address, because zero bytes are compared.
    EXPECT_TRUE(Record(0, {}).Equal(Record(0, {5})));
}

TEST(CAddressDataList, OwnsItsRecordsInOrder) {
    CAddressDataList list;
    list.Add(Record(1, {1}));
    list.Add(std::make_unique<CAddressData>(2, nullptr, 4));
    ASSERT_EQ(list.Size(), 2u);
    EXPECT_EQ(list[1].Address(), 2u);
    std::unique_ptr<CAddressData> first = list.TakeFirst();
    EXPECT_EQ(first->Address(), 1u);
    EXPECT_EQ(list.Size(), 1u);
    list.Clear();
    // TakeFirst on an empty list gives nullptr rather than throwing.
    EXPECT_EQ(list.TakeFirst(), nullptr);
}

}  // namespace
