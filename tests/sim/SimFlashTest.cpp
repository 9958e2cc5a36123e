/*
 * Flash and memory tests for the simulated scanner. Erase (2Ch), program (2Dh) and read (2Eh) act
 * as NOR flash: programming only clears bits, and erasing sets a whole block to FFh. The block map
 * has a fixed layout with one protected 64 KB block. Only the boot program may change that block,
 * and data survives a Restart. The memory commands 3Bh/3Ch reach RAM, registers and a view of the
 * flash. CSimFlash is also tested directly for reads across block boundaries and unmapped
 * addresses.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SimRig.h"
#include "sim/CSimFlash.h"

namespace {

using Bytes = std::vector<Byte>;

// The length is a single byte in byte 8, so one read returns at most 255 bytes.
Bytes ReadFlash(SimRig& rig, std::uint32_t address, Byte length) {
    return rig
        .In({0x2E, 0, Byte(address >> 24), Byte(address >> 16), Byte(address >> 8), Byte(address),
             0, 0, length, 0},
            length)
        .data;
}

// The length takes bytes 7–8 and byte 6 is zero, so one piece holds up to 65535 bytes.
SimRig::Reply WriteFlash(SimRig& rig, std::uint32_t address, const Bytes& data) {
    return rig.Out({0x2D, 0, Byte(address >> 24), Byte(address >> 16), Byte(address >> 8),
                    Byte(address), 0, Byte(data.size() >> 8), Byte(data.size()), 0},
                   data);
}

SimRig::Reply Erase(SimRig& rig, std::uint32_t address) {
    return rig.None({0x2C, 0, Byte(address >> 24), Byte(address >> 16), Byte(address >> 8),
                     Byte(address), 0, 0, 0, 0});
}

TEST(SimFlash, BehavesAsNorFlash) {
    SimRig rig;
    const std::uint32_t a = 0x100F8000;  // block 17
    EXPECT_EQ(ReadFlash(rig, a, 4), Bytes(4, 0xFF));
    ASSERT_TRUE(WriteFlash(rig, a, {0xF0, 0x0F, 0xAA, 0x55}).result.good);
    EXPECT_EQ(ReadFlash(rig, a, 4), (Bytes{0xF0, 0x0F, 0xAA, 0x55}));
    // Programming again can only clear bits.
    ASSERT_TRUE(WriteFlash(rig, a, {0x0F, 0xFF, 0xFF, 0x50}).result.good);
    // Each byte is the AND of old and new: F0&0F=00, 0F&FF=0F, AA&FF=AA, 55&50=50.
    EXPECT_EQ(ReadFlash(rig, a, 4), (Bytes{0x00, 0x0F, 0xAA, 0x50}));
    // Erasing by any address in the block sets the whole block to FFh, nothing else.
    ASSERT_TRUE(WriteFlash(rig, 0x100FA000, {0x12}).result.good);
    // 0x100F9000 still lies in block 17, yet 0x100FA000 keeps its 12h, so block 17 ends at or
    // before 0x100FA000.
    ASSERT_TRUE(Erase(rig, a + 0x1000).result.good);
    EXPECT_EQ(ReadFlash(rig, a, 4), Bytes(4, 0xFF));
    EXPECT_EQ(ReadFlash(rig, 0x100FA000, 1), Bytes{0x12});
}

TEST(SimFlash, BlocksFollowTheMapWithoutGaps) {
    const auto& blocks = CSimFlash::Blocks();
    ASSERT_EQ(blocks.size(), 21u);
    EXPECT_EQ(blocks[0].start, 0x4000u);
    // Only blocks 1 to 19 are checked for contiguity; block 0 ends at 0xC000, before a gap, as the
    // mapped-read test shows.
    for (std::size_t i = 1; i < 19; ++i) {
        EXPECT_EQ(blocks[i].start + blocks[i].size, blocks[i + 1].start) << i;
    }
    EXPECT_EQ(blocks[19].start + blocks[19].size, 0x10100000u);
    // Both edges of the protected region are checked from each side.
    EXPECT_TRUE(CSimFlash::InProtectedRegion(0x10060000));
    EXPECT_TRUE(CSimFlash::InProtectedRegion(0x1006FFFF));
    EXPECT_FALSE(CSimFlash::InProtectedRegion(0x1005FFFF));
    EXPECT_FALSE(CSimFlash::InProtectedRegion(0x10070000));
}

TEST(SimFlash, ProtectedBlockOpensOnlyToTheBootProgram) {
    SimRig rig;
    EXPECT_TRUE(Erase(rig, 0x10060000).Is(7, 0x27));
    EXPECT_TRUE(WriteFlash(rig, 0x10060010, {0}).Is(7, 0x27));
    // The refused write left the byte erased.
    EXPECT_EQ(ReadFlash(rig, 0x10060010, 1), Bytes{0xFF});

    ASSERT_TRUE(
        rig.None({0xFF, 0, 0x66, 0, 0, 0, 0, 0, 0, 0}).result.good);  // into the boot program
    EXPECT_TRUE(Erase(rig, 0x10060000).result.good);
    EXPECT_TRUE(WriteFlash(rig, 0x10060010, {0}).result.good);
    EXPECT_EQ(ReadFlash(rig, 0x10060010, 1), Bytes{0x00});
}

TEST(SimFlash, WholeBlockWrittenInPiecesReadsBack) {
    SimRig rig;
    const std::uint32_t start = 0x10010000;  // block 2, 64 KB
    ASSERT_TRUE(Erase(rig, start).result.good);
    // 64 pieces fill the block, and byte offset+i is (offset+i)*7 mod 256; for example, offset
    // 1024, i=1 gives 7175 mod 256 = 7.
    for (std::uint32_t offset = 0; offset < 0x10000; offset += 1024) {
        Bytes piece(1024);
        for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = Byte((offset + i) * 7);
        ASSERT_TRUE(WriteFlash(rig, start + offset, piece).result.good) << offset;
    }
    // The readback comes from a new process, which proves the data persisted.
    rig.Restart();
    for (std::uint32_t offset : {0u, 1024u, 0xFC00u}) {
        const auto back =
            rig.In({0x2E, 0, 0x10, 0x01, Byte(offset >> 8), 0, 0, 4, 0, 0}, 1024).data;
        ASSERT_EQ(back.size(), 1024u);
        for (std::size_t i = 0; i < back.size(); i += 97)
            EXPECT_EQ(back[i], Byte((offset + i) * 7));
    }
}

TEST(SimMemory, RamRegistersAndFlashView) {
    SimRig rig;
    // Four bytes at 0x20000FFE, two on each side of 0x20001000.
    ASSERT_TRUE(rig.Out({0x3C, 0, 0x20, 0, 0x0F, 0xFE, 0, 0, 4, 0}, {1, 2, 3, 4})
                    .result.good);  // across a page
    EXPECT_EQ(rig.In({0x3B, 0, 0x20, 0, 0x0F, 0xFC, 0, 0, 8, 0}, 8).data,
              (Bytes{0, 0, 1, 2, 3, 4, 0, 0}));
    rig.Scanner().SetKey(31, true);
    // Key 31 shows as 80h in the first byte of the register at 0x40000000, bit 31 in big-endian
    // order.
    EXPECT_EQ(rig.In({0x3B, 0, 0x40, 0, 0, 0, 0, 0, 4, 0}, 4).data, (Bytes{0x80, 0, 0, 0}));
    EXPECT_EQ(rig.In({0x3B, 0, 0x40, 0, 0, 0x14, 0, 0, 2, 0}, 2).data,
              (Bytes{0x80, 0x00}));  // scale rate
    ASSERT_TRUE(WriteFlash(rig, 0x4000, {0x5A}).result.good);
    // A memory read of 0x3FFF–0x4000 returns 00 below the first flash block and then the
    // programmed 5Ah.
    EXPECT_EQ(rig.In({0x3B, 0, 0, 0, 0x3F, 0xFF, 0, 0, 2, 0}, 2).data, (Bytes{0x00, 0x5A}));
}

}  // namespace

namespace {

TEST(SimFlash, MappedReadsSpanBlocksAndReadUnmappedAddressesAsErased) {
    CSimFlash flash;
    // The last bytes of one block and the first of the next, then the unmapped gap between
    // the boot block (ends 0xC000) and the next one.
    ASSERT_EQ(flash.Program(0x100EFFFE, Bytes{0x11, 0x22}, false), CSimFlash::Status::Ok);
    ASSERT_EQ(flash.Program(0x100F0000, Bytes{0x33, 0x44}, false), CSimFlash::Status::Ok);
    Bytes across(6, 0);
    // Six bytes from 0x100EFFFD: FFh, both programmed pairs across the block boundary at
    // 0x100F0000, then FFh.
    flash.ReadMapped(0x100EFFFD, across);
    EXPECT_EQ(across, (Bytes{0xFF, 0x11, 0x22, 0x33, 0x44, 0xFF}));

    ASSERT_EQ(flash.Program(0x0000BFFF, Bytes{0x5A}, true), CSimFlash::Status::Ok);
    Bytes gap(3, 0);
    // 0xC000 and 0xC001 fall in the unmapped gap after the boot block and read as FFh.
    flash.ReadMapped(0x0000BFFF, gap);
    EXPECT_EQ(gap, (Bytes{0x5A, 0xFF, 0xFF}));
}

}  // namespace
