#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "SimRig.h"
#include "sim/SimReply.h"

namespace {

using Bytes = std::vector<Byte>;

TEST(SimStorage, ChangeThatCannotBeStoredFailsAsAnEepromError) {
    SimRig rig;
    // Something in the way of the state file: the rename that stores it must fail.
    std::filesystem::remove(rig.Dir() / "state.json");
    std::filesystem::create_directories(rig.Dir() / "state.json" / "blocked");

    const auto write = rig.Out({0xFF, 0, 0x44, 0, 0, 0, 0, 0, 2, 0}, {0x81, 0x00});
    EXPECT_TRUE(write.Is(4, 0x80));
    EXPECT_EQ(SimReply::Get32(rig.In({0x1C, 0, 0, 0, 8, 0}, 8).data, 4), 0x0E86u);
    // Reads that change nothing are not affected.
    EXPECT_TRUE(rig.In({0x12, 0, 0, 0, 36, 0}, 36).result.good);
}

}  // namespace
