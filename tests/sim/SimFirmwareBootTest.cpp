/*
 * Boot tests for the simulated scanner's flash. After a reset, the scanner starts its normal
 * firmware (revision "1.20") only when the image at CSimFirmwareImage::kHeaderAddress is whole,
 * and otherwise stays in the boot program ("B1.0"). Program erases and writes flash through the
 * boot program, Reset restarts the unit, and BootRevision reads the result. A Restart between
 * resets shows that the outcome follows from the saved flash. Configuration keys choose whether a
 * factory image exists and what the normal firmware may erase or program.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimRig.h"
#include "sim/CSimFirmwareImage.h"

namespace {

using Bytes = std::vector<Byte>;

// Builds the ten-byte block for erase (2Ch), program (2Dh) and read (2Eh). The address goes
// big-endian into bytes 2–5 and a 24-bit length into bytes 6–8; for example, 0x10010000 with 1024
// gives 10 01 00 00, then 00 04 00.
std::vector<Byte> Cdb(Byte op, std::uint32_t address, std::uint32_t length) {
    return {op,
            0,
            Byte(address >> 24),
            Byte(address >> 16),
            Byte(address >> 8),
            Byte(address),
            Byte(length >> 16),
            Byte(length >> 8),
            Byte(length),
            0};
}

// Runs the block directly on the scanner object with no data phase, and pairs the result with
// empty data so it is checked like any other Reply.
SimRig::Reply NoData(SimRig& rig, const std::vector<Byte>& cdb) {
    SimExchange e;
    e.cdb = cdb;
    return {rig.Scanner().Execute(e), {}};
}

// Reads 36 bytes with 12h and takes bytes 32–35 as the revision; a short reply gives an empty
// string, which fails the comparisons instead of reading out of range.
std::string BootRevision(SimRig& rig) {
    const auto data = rig.In({0x12, 0, 0, 0, 36, 0}, 36).data;
    return data.size() >= 36 ? std::string(data.begin() + 32, data.begin() + 36) : std::string();
}

void EnterBootProgram(SimRig& rig) {
    ASSERT_TRUE(rig.None({0xFF, 0, 0x66, 0, 0, 0, 0, 0, 0, 0}).result.good);
}

// The reset drops the unit, so WaitPresent must succeed before the next command; an ASSERT in a
// void helper ends only the helper, not the test.
void Reset(SimRig& rig) {
    ASSERT_TRUE(rig.None({0xFF, 0, 0xC7, 0, 0, 0, 0, 0, 0, 0}).result.good);
    ASSERT_TRUE(rig.WaitPresent());
}

// Erases the blocks the bytes fall in, then programs them in pieces as a loader would.
void Program(SimRig& rig, std::uint32_t address, const Bytes& bytes) {
    // Erases every 64 KB-aligned block the bytes touch; for example, 0x10008000 with 0x10000 bytes
    // erases 0x10000000 and 0x10010000.
    for (std::uint32_t a = address & ~0xFFFFu; a < address + bytes.size(); a += 0x10000) {
        ASSERT_TRUE(NoData(rig, Cdb(0x2C, a, 0)).result.good) << std::hex << a;
    }
    // Pieces of at most 1024 bytes, so 0x18000 bytes take 96 writes and a shorter tail gets its
    // own smaller piece.
    for (std::size_t done = 0; done < bytes.size(); done += 1024) {
        const std::size_t n = std::min<std::size_t>(1024, bytes.size() - done);
        const Bytes piece(bytes.begin() + static_cast<std::ptrdiff_t>(done),
                          bytes.begin() + static_cast<std::ptrdiff_t>(done + n));
        ASSERT_TRUE(rig.Out(Cdb(0x2D, address + static_cast<std::uint32_t>(done),
                                static_cast<std::uint32_t>(n)),
                            piece)
                        .result.good);
    }
}

// Byte i is (i*31 + seed + i/512) mod 256; with seed 1, byte 0 is 1 and byte 512 is 2, since
// 512*31 is a multiple of 256. The i>>9 term stops 512-byte stretches from repeating.
Bytes Body(std::size_t size, Byte seed) {
    Bytes body(size);
    for (std::size_t i = 0; i < size; ++i) body[i] = Byte(i * 31 + seed + (i >> 9));
    return body;
}

struct BootCase {
    const char* name;
    // What goes into flash from the header address on, in the boot program.
    Bytes flash;
    // True when both resets must report "1.20", false when they must stay at "B1.0".
    bool bootsNormalFirmware;
};

Bytes Corrupted() {
    Bytes image = CSimFirmwareImage::Make(Body(0x18000, 3));
    // Offset 0x12345 lies past the first 64 KB, so the flipped bit sits in the second block that
    // Program writes.
    image[0x12345] ^= 0x01;
    return image;
}

Bytes CutShort() {
    Bytes image = CSimFirmwareImage::Make(Body(0x18000, 4));
    image.resize(0x10000);  // the second block never written
    return image;
}

Bytes TooLong() {
    Bytes image = CSimFirmwareImage::Make(Body(0x100, 5));
    image[4] = 0x7F;  // a length far past the program area
    return image;
}

class SimFirmwareBoot : public ::testing::TestWithParam<BootCase> {};

TEST_P(SimFirmwareBoot, ResetStartsTheNormalFirmwareOnlyFromAWholeImage) {
    SimRig rig;
    ASSERT_EQ(BootRevision(rig), "1.20");  // a new scanner carries a good image
    EnterBootProgram(rig);
    Program(rig, CSimFirmwareImage::kHeaderAddress, GetParam().flash);
    Reset(rig);
    EXPECT_EQ(BootRevision(rig), GetParam().bootsNormalFirmware ? "1.20" : "B1.0");
    // The decision is the flash's: a second reset and a new process decide the same.
    rig.Restart();
    Reset(rig);
    EXPECT_EQ(BootRevision(rig), GetParam().bootsNormalFirmware ? "1.20" : "B1.0");
}

INSTANTIATE_TEST_SUITE_P(
    Images, SimFirmwareBoot,
    ::testing::Values(BootCase{"good", CSimFirmwareImage::Make(Body(0x18000, 1)), true},
                      BootCase{"empty body", CSimFirmwareImage::Make({}), true},
                      BootCase{"erased", Bytes(0x10000, 0xFF), false},
                      BootCase{"one bit flipped", Corrupted(), false},
                      BootCase{"cut short", CutShort(), false},
                      BootCase{"length past the area", TooLong(), false},
                      BootCase{"garbage", Body(0x10000, 9), false}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "one bit flipped" becomes
        // one_bit_flipped.
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == ' ') c = '_';
        }
        return name;
    });

TEST(SimFirmwareBootConfig, ScannerWithoutFactoryFirmwareStartsInItsBootProgram) {
    SimRig rig(R"({"flash": {"factoryFirmware": false}})");
    EXPECT_EQ(BootRevision(rig), "B1.0");
    // Four FFh bytes at the header address show that flash is erased there.
    EXPECT_EQ(rig.In(Cdb(0x2E, CSimFirmwareImage::kHeaderAddress, 4), 4).data, Bytes(4, 0xFF));
    // No EnterBootProgram call is needed, since this unit already runs its boot program.
    Program(rig, CSimFirmwareImage::kHeaderAddress, CSimFirmwareImage::Make(Body(0x2000, 7)));
    Reset(rig);
    EXPECT_EQ(BootRevision(rig), "1.20");
}

TEST(SimFirmwareBootConfig, WhatTheNormalFirmwareMayChangeIsConfigured) {
    // The protected region is 0x10060000–0x1006FFFF, so plain lies outside it and protectedAt
    // inside.
    const std::uint32_t plain = 0x100F8000;        // block 17
    const std::uint32_t protectedAt = 0x10060000;  // block 7
    {
        SimRig rig(R"({"flash": {"normalFirmwareAccess": "none"}})");
        // Sense key 7, ASC 27h is the refusal these tests expect for a flash change that is not
        // allowed.
        EXPECT_TRUE(NoData(rig, Cdb(0x2C, plain, 0)).Is(7, 0x27));
        EXPECT_TRUE(rig.Out(Cdb(0x2D, plain, 1), {0}).Is(7, 0x27));
        EnterBootProgram(rig);
        EXPECT_TRUE(NoData(rig, Cdb(0x2C, plain, 0)).result.good);  // the boot program may
    }
    {
        SimRig rig(R"({"flash": {"normalFirmwareAccess": "all"}})");
        EXPECT_TRUE(NoData(rig, Cdb(0x2C, protectedAt, 0)).result.good);
        EXPECT_TRUE(rig.Out(Cdb(0x2D, protectedAt, 1), {0}).result.good);
    }
    // An unknown access value makes construction throw.
    EXPECT_THROW(SimRig(R"({"flash": {"normalFirmwareAccess": "most"}})"), std::runtime_error);
}

}  // namespace
