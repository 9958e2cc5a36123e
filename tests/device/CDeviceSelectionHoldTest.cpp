/*
 * Checks CDeviceSelection::HoldScanner, which marks a scanner as in use by one process so that a
 * second process is turned away with a message naming the holder. A simulated scanner is held
 * through a file named hold inside its state folder, so each state folder counts as its own
 * scanner. The real scanner, reached through either transport, shares a single hxd118.hold file in
 * the hold folder. Replays, and runs with no hold folder, hold nothing. A hold folder that others
 * can write to is refused before any file is made in it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <stdexcept>
#include <string>

#include "devicechoice/CDeviceSelection.h"
#include "platform/UserTempFolder.h"
#include "support/TestPaths.h"

namespace {

using Kind = CDeviceSelection::Kind;

// Both holders describe this same process, so the refusal text carries getpid(). The optional
// second argument appears in parentheses after the process number.
const CScannerHold::Holder kCtl = CScannerHold::Holder::ThisProcess("hxd118ctl", "adjust dokotai");
const CScannerHold::Holder kTool = CScannerHold::Holder::ThisProcess("hxd118tool");

// Tries to take the hold as the tool. It returns the refusal text, or "taken" when the hold was
// granted, in which case the returned hold is discarded.
std::string Refusal(const CDeviceSelection::Options& options) {
    try {
        CDeviceSelection::HoldScanner(options, kTool);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "taken";
}

class DeviceHold : public testing::Test {
protected:
    // Points both the simulator state and the hold folder into a per-test temporary folder, so the
    // tests never touch the real ones.
    CDeviceSelection::Options Options(Kind kind) const {
        CDeviceSelection::Options options;
        options.kind = kind;
        options.simState = folder.Path() / "state";
        options.holdFolder = folder.Path() / "holds";
        return options;
    }

    TestPaths::ScopedTempDir folder;
};

TEST_F(DeviceHold, TheSimulatedScannerIsHeldInItsStateFolder) {
    // The hold lasts as long as this pointer, so every refusal below is checked while it is kept.
    const auto hold = CDeviceSelection::HoldScanner(Options(Kind::Sim), kCtl);
    ASSERT_NE(hold, nullptr);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() / "state" / "hold"));
    EXPECT_EQ(Refusal(Options(Kind::Sim)),
              "The simulated scanner is busy: hxd118ctl (process " + std::to_string(::getpid()) +
                  ", adjust dokotai) is using it (state folder " +
                  (folder.Path() / "state").string() +
                  "). Let that program finish, or end it, then try again.");
    // Another state folder is another scanner.
    auto other = Options(Kind::Sim);
    other.simState = folder.Path() / "other";
    EXPECT_EQ(Refusal(other), "taken");
    // The real scanner is not the simulated one.
    EXPECT_EQ(Refusal(Options(Kind::Sti)), "taken");
}

// One scanner is reached on USB and through the SCSI generic node of the same device: a hold
// on either route keeps the other.
TEST_F(DeviceHold, ARealScannerHasOneHoldForBothTransports) {
    const auto hold = CDeviceSelection::HoldScanner(Options(Kind::Sti), kCtl);
    ASSERT_NE(hold, nullptr);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() / "holds" / "hxd118.hold"));
    for (Kind kind : {Kind::Sti, Kind::Aspi}) {
        SCOPED_TRACE(CDeviceSelection::KindName(kind));
        EXPECT_EQ(Refusal(Options(kind)),
                  "The scanner is busy: hxd118ctl (process " + std::to_string(::getpid()) +
                      ", adjust dokotai) is using it. Let that program finish, or end it, then "
                      "try again.");
    }
}

TEST_F(DeviceHold, NothingIsHeldForATraceOrWithoutAHoldFolder) {
    auto replay = Options(Kind::Replay);
    replay.replayFile = folder.Path() / "trace.jsonl";
    EXPECT_EQ(CDeviceSelection::HoldScanner(replay, kCtl), nullptr);
    auto unguarded = Options(Kind::Sti);
    // An empty hold folder path switches holding off rather than failing.
    unguarded.holdFolder.clear();
    EXPECT_EQ(CDeviceSelection::HoldScanner(unguarded, kCtl), nullptr);
}

// A hold folder that others could plant names in is not used.
TEST_F(DeviceHold, AHoldFolderOpenToOthersIsRefused) {
    std::filesystem::create_directory(folder.Path() / "holds");
    // 0777 lets every user create names in the folder.
    std::filesystem::permissions(folder.Path() / "holds", std::filesystem::perms(0777));
    const std::string refusal = Refusal(Options(Kind::Sti));
    EXPECT_EQ(refusal, "The scanner cannot be held for this run: " +
                           (folder.Path() / "holds").string() + ": open to other users");
    // The refusal comes before the hold file would have been created.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "holds" / "hxd118.hold"));
}

}  // namespace
