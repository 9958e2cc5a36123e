/*
 * Tests how a sensor-state answer decodes into a 32-bit value and how the table of named bits
 * relates to the watched mask.
 */
#include "commands/SensorState.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SensorState, ShortAnswersCountTheMissingLowBytesAsZero) {
    const std::vector<Byte> full{0xFA, 0x00, 0x00, 0x07};
    EXPECT_EQ(SensorState::FromBytes(full), 0xFA000007u);
    // Two bytes fill the top of the value, so FAh 00h gives FA000000h; missing low bytes count as
    // zero, and an empty span gives 0.
    EXPECT_EQ(SensorState::FromBytes(std::span(full).first(2)), 0xFA000000u);
    EXPECT_EQ(SensorState::FromBytes({}), 0u);
}

TEST(SensorState, EveryWatchedBitIsListed) {
    std::uint32_t listed = 0;
    for (const auto& named : SensorState::kNamedBits) {
        listed |= 1u << named.bit;
    }
    // Every watched bit must be named, but the table may also name bits outside the mask.
    EXPECT_EQ(listed & SensorState::kWatchedMask, SensorState::kWatchedMask);
    // True for 80000000h and false for 7FFFFFFFh, which pins kStopKey to the top bit.
    EXPECT_TRUE(SensorState::IsSet(0x80000000u, SensorState::kStopKey));
    EXPECT_FALSE(SensorState::IsSet(0x7FFFFFFFu, SensorState::kStopKey));
}

}  // namespace
