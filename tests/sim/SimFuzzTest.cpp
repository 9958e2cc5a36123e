#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "SimRig.h"

namespace {

using Bytes = std::vector<Byte>;

// Random blocks, lengths and data, biased towards the codes the scanner knows so that the
// handlers' own checks are reached, not just the dispatcher's. Fixed seed: a failure repeats.
TEST(SimFuzz, RandomBlocksNeverCrashOrDamageTheState) {
    SimRig rig("", std::chrono::milliseconds(0));
    std::mt19937 random(20261213);
    const Byte known[] = {0x00, 0x03, 0x12, 0x15, 0x1B, 0x1C, 0x24, 0x28, 0x2A,
                          0x2C, 0x2D, 0x2E, 0x31, 0x3B, 0x3C, 0xC2, 0xC5, 0xD5,
                          0xD6, 0xE0, 0xE1, 0xE9, 0xFD, 0xFE, 0xFF};
    const Byte subs[] = {0x00, 0x80, 0x84, 0x8B, 0x8C, 0x99, 0xA1, 0x1E, 0x1F, 0x20, 0x21,
                         0x29, 0x43, 0x44, 0x47, 0x48, 0x4D, 0x4E, 0x4F, 0x50, 0x52, 0x53,
                         0x55, 0x5E, 0x5F, 0xC9, 0xCC, 0xCF, 0xD6, 0xDB, 0xDC, 0xFC, 0xFD};
    auto pick = [&](auto& table) { return table[random() % std::size(table)]; };

    int executed = 0;
    for (int i = 0; i < 20000; ++i) {
        const int shape = static_cast<int>(random() % 10);
        Bytes cdb(shape == 0 ? random() % 17 : (shape < 5 ? 6 : 10));
        for (auto& b : cdb) b = static_cast<Byte>(random());
        if (!cdb.empty() && shape != 9) cdb[0] = pick(known);
        if (cdb.size() > 2 && shape >= 3 && shape != 9) cdb[2] = pick(subs);
        // Mostly small lengths, sometimes the block's own length, rarely large.
        if (cdb.size() == 10 && random() % 2) {
            const std::uint32_t length = random() % 4 == 0 ? random() % 0x20000 : random() % 300;
            cdb[6] = Byte(length >> 16);
            cdb[7] = Byte(length >> 8);
            cdb[8] = Byte(length);
        }
        if (cdb.size() > 1 && random() % 2) cdb[1] = 0;
        // Stay out of the boot program and away from resets most of the time so that the
        // normal firmware's handlers get the traffic.
        if (cdb.size() > 2 && cdb[0] == 0xFF &&
            (cdb[2] == 0x65 || cdb[2] == 0x66 || cdb[2] == 0xC7) && random() % 8) {
            cdb[2] = 0x52;
        }
        const std::size_t dataSize = random() % 16 == 0 ? random() % 0x20000 : random() % 300;
        Bytes data(dataSize);
        for (std::size_t k = 0; k < std::min<std::size_t>(dataSize, 512); ++k)
            data[k] = static_cast<Byte>(random());
        SimRig::Reply reply;
        switch (random() % 3) {
            case 0:
                reply = rig.In(cdb, dataSize);
                break;
            case 1:
                reply = rig.Out(cdb, data);
                break;
            default:
                reply = rig.Out(cdb, {});
                break;
        }
        if (!reply.result.connected) {
            ASSERT_TRUE(rig.WaitPresent());
            continue;
        }
        ++executed;
        ASSERT_LE(reply.result.transferred, dataSize);
        if (!reply.result.good) {
            ASSERT_EQ(reply.result.sense[0], 0x70);
        }
    }
    EXPECT_GT(executed, 10000);

    // The scanner still answers, and what it saved is a state a new process can open.
    rig.WaitPresent();
    rig.None({0xFF, 0, 0xC7, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(rig.WaitPresent());
    const auto inquiry = rig.In({0x12, 0, 0, 0, 36, 0}, 36);
    ASSERT_TRUE(inquiry.result.good);
    EXPECT_EQ(TextOf(inquiry.data, 8, 15), "NORVEL  HXD-118");
    const auto before = rig.In({0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}, 128).data;
    rig.Restart();
    EXPECT_EQ(rig.In({0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}, 128).data, before);
}

}  // namespace
