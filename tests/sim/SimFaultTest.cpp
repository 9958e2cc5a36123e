/*
 * Exercises the simulated scanner's configured behaviours through SimRig: faults keyed to a
 * command or a command count, scripted operator actions timed by the rig's clock, paper moving
 * through the path as motors run and time advances, and the command log. Sensors reads the 32-bit
 * sensor word that most of these checks inspect. Faults count only uses of their own command, fire
 * for a set number of times, and leave traces in the diagnostic result, error log, sense data or
 * transport residue. Operator and paper checks set or advance the clock between reads, so their
 * order of calls drives what each read sees.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "SimRig.h"
#include "device/CCmdError.h"
#include "sim/SimReply.h"
#include "support/SimCommandObject.h"

namespace {

using Bytes = std::vector<Byte>;
using namespace std::chrono_literals;

const Bytes kReadService = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
const Bytes kSensorState = {0xFF, 0, 0x52, 0, 0, 0, 0, 0, 4, 0};

std::uint32_t Sensors(SimRig& rig) {
    return SimReply::Get32(rig.In(kSensorState, 4).data, 0);
}

TEST(SimFaults, SenseConditionFiresOnTheNthUseOfThatCommand) {
    SimRig rig(
        R"({"faults": [{"kind": "sense", "command": "28/8C", "use": 3, "times": 2, "sense": [3, "80", 1]}]})");
    // "use": 3 counts only uses of 28/8C; the 28/99 read below does not advance the count.
    EXPECT_TRUE(rig.In(kReadService, 128).result.good);
    EXPECT_TRUE(rig.In({0x28, 0, 0x99, 0, 0, 0, 0, 0, 16, 0}, 16)
                    .result.good);  // other data types do not count
    EXPECT_TRUE(rig.In(kReadService, 128).result.good);
    // The third and fourth uses fail with key 3 and ASC 0x80, because "times" is 2; the fifth use
    // is good again.
    EXPECT_TRUE(rig.In(kReadService, 128).Is(3, 0x80));
    EXPECT_TRUE(rig.In(kReadService, 128).Is(3, 0x80));
    EXPECT_TRUE(rig.In(kReadService, 128).result.good);
}

TEST(SimFaults, HardwareErrorLeavesItsCodeForTheDiagnosticAndTheLog) {
    SimRig rig(R"({"faults": [{"kind": "hardwareError", "command": "FF/50", "code": "0E20"}]})");
    const auto failed = rig.Out({0xFF, 0, 0x50, 0, 0, 0, 0, 0, 3, 0}, {0, 200, 2});
    EXPECT_TRUE(failed.Is(4, 0x80));
    // Byte 13 of the sense data holds the ASCQ, which this fault reports as 0x04.
    EXPECT_EQ(failed.result.sense[13], 0x04);
    EXPECT_EQ(SimReply::Get32(rig.In({0x1C, 0, 0, 0, 8, 0}, 8).data, 4), 0x0E20u);
    const auto log = rig.In({0xFD, 0, 0x80, 0x22, 0, 0, 0, 0, 12, 0}, 12).data;
    ASSERT_EQ(log.size(), 12u);
    EXPECT_EQ(TextOf(log, 8, 4), "0E20");
    // The record is time-stamped from the simulator's clock, unlike an untimed record, which reads
    // year 0.
    EXPECT_GE(SimReply::Get16(log, 0), 2024u);
}

TEST(SimFaults, DisconnectAtTheNthCommand) {
    SimRig rig(R"({"faults": [{"kind": "disconnect", "at": 3}]})");
    EXPECT_TRUE(rig.None({0, 0, 0, 0, 0, 0}).result.good);
    EXPECT_TRUE(rig.None({0, 0, 0, 0, 0, 0}).result.good);
    const auto third = rig.None({0, 0, 0, 0, 0, 0});
    // The third command does not complete: the reply reports no connection rather than a sense.
    EXPECT_FALSE(third.result.connected);
    // WaitPresent must see the device again before commands are answered normally.
    ASSERT_TRUE(rig.WaitPresent());
    EXPECT_TRUE(rig.None({0, 0, 0, 0, 0, 0}).result.good);
}

TEST(SimFaults, FlashWriteThatDoesNotStick) {
    SimRig rig(R"({"faults": [{"kind": "flashWriteLost", "use": 2}]})");
    const Bytes write = {0x2D, 0, 0x10, 0x0F, 0, 0, 0, 0, 1, 0};
    EXPECT_TRUE(rig.Out(write, {0x11}).result.good);
    // The second flash write, at the next byte (block byte 5 = 1), is acknowledged as good but not
    // stored.
    EXPECT_TRUE(rig.Out({0x2D, 0, 0x10, 0x0F, 0, 1, 0, 0, 1, 0}, {0x22}).result.good);
    // The two-byte read shows the first write kept and the lost byte still erased at 0xFF.
    EXPECT_EQ(rig.In({0x2E, 0, 0x10, 0x0F, 0, 0, 0, 0, 2, 0}, 2).data, (Bytes{0x11, 0xFF}));
}

TEST(SimFaults, ShortReadReportsTheResidueThroughTheTransport) {
    SimRig rig(R"({"faults": [{"kind": "shortRead", "command": "FF/CF", "bytes": 10}]})");
    SimCommandObject transport(rig.Scanner());
    CMsgBuffer buffer(24);
    try {
        // The fault delivers 10 of the 24 bytes asked, so the transport throws with an
        // incorrect-length error and information 14 = 24 - 10.
        transport.DataIn(CCDB{0xFF, 0, 0xCF, 0, 0, 0, 0, 0, 0x18, 0}, buffer);
        FAIL() << "a short read must throw";
    } catch (const CCmdError& error) {
        EXPECT_TRUE(error.HasIncorrectLength());
        EXPECT_EQ(error.Information(), 14u);
    }
    // The fault does not repeat: the next identical read returns all 24 bytes.
    EXPECT_EQ(transport.DataIn(CCDB{0xFF, 0, 0xCF, 0, 0, 0, 0, 0, 0x18, 0}, buffer), 24);
}

TEST(SimOperator, ScriptedKeysPaperAndCoverFollowTheClock) {
    SimRig rig(R"({"operator": [
        {"at": 100, "action": "pressKey", "key": "stop", "duration": 50},
        {"at": 120, "action": "pressKey", "key": 28, "duration": 10},
        {"at": 200, "action": "paperOnTray"},
        {"at": 300, "action": "coverOpen", "duration": 100}]})");
    EXPECT_EQ(Sensors(rig), 0u);
    rig.Clock().Set(100ms);
    // From 100 ms the stop key sets the top bit. It is held for 50 ms, which is why the word is 0
    // again at 150 ms.
    EXPECT_EQ(Sensors(rig), 0x80000000u);
    rig.Clock().Set(125ms);
    // At 125 ms key 28 is also down (from 120 ms to 130 ms), adding bit 28: 0x80000000 |
    // 0x10000000.
    EXPECT_EQ(Sensors(rig), 0x90000000u);
    rig.Clock().Set(150ms);
    EXPECT_EQ(Sensors(rig), 0u);
    rig.Clock().Set(250ms);
    // Paper on the tray sets bit 24 and stays set.
    EXPECT_EQ(Sensors(rig), 1u << 24);
    rig.Clock().Set(350ms);
    // The cover opens at 300 ms, adding bits 26 and 2, and it refuses the feed until it closes at
    // 400 ms.
    EXPECT_EQ(Sensors(rig), (1u << 24) | (1u << 26) | (1u << 2));
    EXPECT_TRUE(rig.None({0x31, 5, 0, 0, 0, 0, 0, 0, 0, 0}).Is(3, 0x80));  // cover open
    rig.Clock().Set(400ms);
    EXPECT_TRUE(rig.None({0x31, 5, 0, 0, 0, 0, 0, 0, 0, 0}).result.good);
}

TEST(SimPaperPath, MotorsCarryASheetPastTheSensorsAndCountIt) {
    SimRig rig(R"({"counters": {"4": 10}})");
    // Without paper, the feed is refused with key 3 and ASC 0x3A.
    EXPECT_TRUE(rig.None({0x31, 5, 0, 0, 0, 0, 0, 0, 0, 0}).Is(3, 0x3A));  // no paper
    rig.Scanner().SetPaperOnTray(true);
    ASSERT_TRUE(rig.Out({0xFF, 0, 0x5E, 0, 0, 0, 0, 0, 3, 0}, {0, 200, 1}).result.good);
    ASSERT_TRUE(rig.Out({0xFF, 0, 0x50, 0, 0, 0, 0, 0, 3, 0}, {0, 200, 3}).result.good);
    // The sheet moves with time (250 mm/s): a read every 20 ms sees it 5 mm further on.
    bool sawEntry = false, sawRegistration = false, sawExit = false;
    std::uint32_t s = 0;
    int reads = 0;
    do {
        s = Sensors(rig);
        // Bit 8 marks the sheet at the entry sensor; the pick motor is stopped at the first
        // sighting so that only one sheet is taken.
        if (!sawEntry && (s & (1u << 8))) {
            // Picked: the pick motor stops before it takes the next sheet.
            ASSERT_TRUE(rig.Out({0xFF, 0, 0x5E, 0, 0, 0, 0, 0, 3, 0}, {0, 0, 0}).result.good);
        }
        sawEntry = sawEntry || (s & (1u << 8));
        sawRegistration = sawRegistration || (s & (1u << 1));
        sawExit = sawExit || (s & (1u << 25));
        rig.Clock().Advance(20ms);
    } while (++reads < 200 && (reads < 5 || (s & ((1u << 8) | (1u << 25))) != 0));
    EXPECT_TRUE(sawEntry && sawRegistration && sawExit);
    const auto page = rig.In(kReadService, 128).data;
    // One sheet carried through the path raises counter 4 from 10 to 11 and sets the paper-ejected
    // flag.
    EXPECT_EQ(SimReply::Get32(page, 4), 11u);
    EXPECT_EQ(rig.In({0x28, 0, 0xA1, 0, 0, 0, 0, 0, 1, 0}, 1).data, Bytes{1});

    // Feed one more over the plate; it counts when it is sent out.
    ASSERT_TRUE(rig.None({0x31, 5, 0, 0, 0, 0, 0, 0, 0, 0}).result.good);
    // Object position 5 feeds a sheet onto the plate without counting it; position 4 sends it out
    // and counts it, giving 12.
    EXPECT_EQ(SimReply::Get32(rig.In(kReadService, 128).data, 4), 11u);
    ASSERT_TRUE(rig.None({0x31, 4, 0, 0, 0, 0, 0, 0, 0, 0}).result.good);
    EXPECT_EQ(SimReply::Get32(rig.In(kReadService, 128).data, 4), 12u);
    rig.Scanner().SetPaperJam(true);
    // A jammed path refuses the feed with key 3 and ASC 0x80.
    EXPECT_TRUE(rig.None({0x31, 5, 0, 0, 0, 0, 0, 0, 0, 0}).Is(3, 0x80));
}

TEST(SimCommandLog, RecordsBlocksInOrderAndOptionallyToAFile) {
    // With commandLog on, commands are kept in memory and also written to commands.log in the
    // rig's directory.
    SimRig rig(R"({"commandLog": true})");
    rig.None({0, 0, 0, 0, 0, 0});
    rig.In({0x12, 0, 0, 0, 36, 0}, 36);
    rig.Out({0xFF, 0, 0x44, 0, 0, 0, 0, 0, 2, 0}, {0x80, 0});
    // Opcode 0x77 is not in the vocabulary, so it fails and is logged with good set to false.
    rig.None({0x77, 0, 0, 0, 0, 0});
    const auto log = rig.Scanner().CommandLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].cdb, (Bytes{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(log[1].direction, SimDirection::In);
    EXPECT_EQ(log[1].length, 36u);
    EXPECT_EQ(log[2].dataOut, (Bytes{0x80, 0}));
    EXPECT_FALSE(log[3].good);

    std::ifstream file(rig.Dir() / "commands.log");
    std::stringstream text;
    text << file.rdbuf();
    // Each file line reads the block in hex, then the direction with the length, then the result,
    // which is "good" or the sense ASC, ASCQ and key.
    EXPECT_NE(text.str().find("12 00 00 00 24 00 | in 36 | good"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("77 00 00 00 00 00 | none 0 | sense 20 00 key 5"), std::string::npos)
        << text.str();
    // Clearing empties the in-memory log.
    rig.Scanner().ClearCommandLog();
    EXPECT_TRUE(rig.Scanner().CommandLog().empty());
}

}  // namespace
