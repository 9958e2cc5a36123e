/*
 * Checks the byte-level accessors of CCDB. Multi-byte values are stored most significant byte
 * first. The named setters write fixed offsets of the block. Any access that would reach past the
 * block's size throws std::out_of_range.
 */
#include "device/CCDB.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(CCDB, BigEndianAccessorsRoundTrip) {
    CCDB cdb(10);
    // The writes tile the ten bytes with no gaps: Set16 at 0 covers bytes 0–1, Set24 at 2 covers
    // 2–4, Set32 at 5 covers 5–8, and SetByte fills byte 9.
    cdb.Set16(0, 0x1234);
    cdb.Set24(2, 0xABCDEF);
    cdb.Set32(5, 0x01020304);
    cdb.SetByte(9, 0x7F);
    EXPECT_EQ(cdb.Vector(),
              (std::vector<Byte>{0x12, 0x34, 0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03, 0x04, 0x7F}));
    EXPECT_EQ(cdb.Get16(0), 0x1234);
    EXPECT_EQ(cdb.Get24(2), 0xABCDEFu);
    EXPECT_EQ(cdb.Get32(5), 0x01020304u);
    EXPECT_EQ(cdb.GetByte(9), 0x7F);
}

TEST(CCDB, CommonSettersWriteTheirFields) {
    CCDB read10{0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    read10.SetDataTypeCode(0x8C);
    read10.SetQualifier(1);
    // 1048576 is 0x100000, which lands as 10 00 00 in bytes 6 to 8, a three-byte field. The
    // qualifier 1 takes byte 5 and the data type code takes byte 2.
    read10.SetTransferLength(1048576);
    EXPECT_EQ(read10.Vector(),
              (std::vector<Byte>{0x28, 0, 0x8C, 0, 0x00, 0x01, 0x10, 0x00, 0x00, 0}));
    EXPECT_EQ(read10.TransferLength(), 1048576u);

    CCDB inquiry{0x12, 0, 0, 0, 0, 0};
    inquiry.SetLength6(48);
    EXPECT_EQ(inquiry.GetByte(4), 48);
}

TEST(CCDB, AccessOutsideTheBlockThrowsInsteadOfOverrunning) {
    CCDB cdb(6);
    EXPECT_THROW(cdb.GetByte(6), std::out_of_range);
    // Set16 at 5 needs bytes 5 and 6, but the last index of a six-byte block is 5.
    EXPECT_THROW(cdb.Set16(5, 1), std::out_of_range);
    EXPECT_THROW(cdb.Get24(4), std::out_of_range);
    EXPECT_THROW(cdb.Set32(3, 1), std::out_of_range);
    // An offset so large that adding the width would wrap around must still throw.
    EXPECT_THROW(cdb.Get32(SIZE_MAX), std::out_of_range);
    // Set32 at 2 ends exactly on the last byte, since 2 + 4 = 6, so it is the widest access that
    // fits.
    EXPECT_NO_THROW(cdb.Set32(2, 1));
}

}  // namespace
