/*
 * Tests the Issue, IssueIn and IssueOut helpers, which check a block's direction and data length
 * and then send it through a transport. Alongside them it tests ScriptedTransport, the test double
 * they run against. The transport answers from an ordered script of Expect rules and from standing
 * Always rules. It logs every block with its direction, length, outgoing data and failure, and
 * reports sense replies and short transfers as CCmdError.
 */
#include "commands/IssueCommand.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "commands/Commands.h"
#include "support/ScriptedTransport.h"

namespace {

TEST(IssueCommand, EachDirectionReachesTheTransportWithTheBlocksLength) {
    ScriptedTransport transport;
    // Expect rules are consumed in order, and a rule without Reply still answers its block without
    // error.
    transport.Expect(commands::ReadSensorState()).Reply({0x80, 0x00, 0x00, 0x02});
    transport.Expect(commands::MainMotor());
    transport.Expect(commands::Reselect());

    const CMsgBuffer state = commands::IssueIn(transport, commands::ReadSensorState());
    commands::IssueOut(transport, commands::MainMotor(),
                       commands::MotorRunPayload(200, true, true));
    commands::Issue(transport, commands::Reselect());

    EXPECT_EQ(state.Vector(), (std::vector<Byte>{0x80, 0x00, 0x00, 0x02}));
    const auto log = transport.Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].direction, DataDirection::In);
    EXPECT_EQ(log[0].length, 4u);
    // The log keeps the payload that IssueOut sent.
    EXPECT_EQ(log[1].dataOut, (std::vector<Byte>{0x00, 0xC8, 0x03}));
    EXPECT_EQ(log[2].direction, DataDirection::None);
    // ScriptDone turns true once every Expect rule has been used.
    EXPECT_TRUE(transport.ScriptDone());
}

TEST(IssueCommand, DataInStartsFromAZeroFilledBufferOfTheBlocksLength) {
    ScriptedTransport transport;
    // Next accepts whatever block comes next.
    transport.Next().Reply({1, 2});  // answers fewer bytes than asked
    CMsgBuffer data(3);
    data.Fill(0xEE);
    // IssueIn resizes the caller's buffer to the block's 16 bytes and zero-fills it before the
    // transfer. The stale 0xEE bytes are therefore gone, and byte 2, which the reply did not
    // cover, reads 0.
    commands::IssueIn(transport, commands::ReadStatus(), data);
    ASSERT_EQ(data.Size(), 16u);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[1], 2);
    EXPECT_EQ(data[2], 0);
}

TEST(IssueCommand, MisusedBlocksAreRefusedBeforeAnythingIsSent) {
    ScriptedTransport transport;
    CMsgBuffer data;
    // Each call is refused with std::invalid_argument: Issue with a data-in block, IssueIn with a
    // data-out block, and IssueOut with a 2-byte payload for a 3-byte block.
    EXPECT_THROW(commands::Issue(transport, commands::ReadSensorState()), std::invalid_argument);
    EXPECT_THROW(commands::IssueIn(transport, commands::MainMotor(), data), std::invalid_argument);
    EXPECT_THROW(commands::IssueOut(transport, commands::MainMotor(), CMsgBuffer(2)),
                 std::invalid_argument);
    // Nothing reaches the log, so the checks run before anything is sent.
    EXPECT_TRUE(transport.Log().empty());
}

TEST(ScriptedTransport, SenseRepliesThrowTheCommandErrorAndAreLogged) {
    ScriptedTransport transport;
    // Sense sets the three codes that CCmdError::Matches compares.
    transport.Next().Sense(3, 0x80, 0x01);
    try {
        commands::Issue(transport, commands::TestUnitReady());
        FAIL() << "no error thrown";
    } catch (const CCmdError& error) {
        EXPECT_TRUE(error.Matches(3, 0x80, 0x01));
        EXPECT_FALSE(error.HasIncorrectLength());
    }
    EXPECT_TRUE(transport.Log().at(0).failed);
}

TEST(ScriptedTransport, AShortReplyCarriesTheResidueInTheInformationField) {
    ScriptedTransport transport;
    // ReadPageInformation asks for 16 bytes, so a 3-byte short reply leaves a residue of 16 - 3 =
    // 13 in Information. The received bytes still land in the buffer.
    transport.Next().ReplyShort({9, 8, 7});
    CMsgBuffer data;
    try {
        commands::IssueIn(transport, commands::ReadPageInformation(), data);
        FAIL() << "no error thrown";
    } catch (const CCmdError& error) {
        EXPECT_TRUE(error.HasIncorrectLength());
        EXPECT_EQ(error.Information(), 13u);
    }
    EXPECT_EQ(data[2], 7);
}

TEST(ScriptedTransport, StandingRulesAnswerWhenTheOrderedScriptDoesNot) {
    ScriptedTransport transport;
    // The Always rule answers any number of times, between and after the ordered Expect rules, and
    // Times(2) lets one Expect rule cover two blocks.
    transport.Always(commands::ReadSensorState()).Reply({0x40, 0, 0, 0});
    transport.Expect(commands::TestUnitReady()).Times(2);

    EXPECT_EQ(commands::IssueIn(transport, commands::ReadSensorState())[0], 0x40);
    commands::Issue(transport, commands::TestUnitReady());
    EXPECT_EQ(commands::IssueIn(transport, commands::ReadSensorState())[0], 0x40);
    EXPECT_FALSE(transport.ScriptDone());
    commands::Issue(transport, commands::TestUnitReady());
    EXPECT_TRUE(transport.ScriptDone());
    // With the script used up, anything else succeeds by default.
    EXPECT_NO_THROW(commands::Issue(transport, commands::Boot()));
    // Blocks counts every block, including those answered by the standing rule and by the default.
    EXPECT_EQ(transport.Blocks().size(), 5u);
}

TEST(ScriptedTransport, AnUnexpectedBlockFailsTheTestAndThrows) {
    // A block that differs from the next Expect rule adds a non-fatal gtest failure that prints
    // both blocks with their lengths, and the call still throws CCmdError.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedTransport transport;
            transport.Expect(commands::ReadServiceData());
            EXPECT_THROW(commands::IssueIn(transport, commands::ReadServiceUserData()), CCmdError);
        },
        "expected [28 00 8C 00 00 00 00 00 80 00] in 128, got [28 00 8C 00 00 01");
    // After Strict, a block that no rule covers fails the same way and does not succeed by
    // default.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedTransport transport;
            transport.Strict();
            EXPECT_THROW(commands::Issue(transport, commands::Boot()), CCmdError);
        },
        "unscripted command");
}

// Two threads issue 200 pairs each, so all 2 x 200 x 2 = 800 blocks must be logged with none lost.
TEST(ScriptedTransport, CommandsFromSeveralThreadsAreAllAnsweredAndLogged) {
    ScriptedTransport transport;
    transport.Always(commands::ReadSensorState()).Reply({1, 2, 3, 4});
    constexpr int kPerThread = 200;
    auto work = [&transport] {
        for (int i = 0; i < kPerThread; ++i) {
            EXPECT_EQ(commands::IssueIn(transport, commands::ReadSensorState())[3], 4);
            commands::Issue(transport, commands::TestUnitReady());
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_EQ(transport.Log().size(), 4u * kPerThread);
}

TEST(ScriptedTransport, OpenCloseAndStatusFollowTheSettings) {
    ScriptedTransport transport;
    // OpenCount also counts the failed attempt, so two Open calls give 2, and the SetNameOnOpen
    // name appears only after a successful Open.
    transport.SetOpenResult(false);
    EXPECT_FALSE(transport.Open());
    EXPECT_TRUE(transport.DeviceName().empty());
    transport.SetOpenResult(true);
    transport.SetNameOnOpen("HXD");
    EXPECT_TRUE(transport.Open());
    EXPECT_EQ(transport.DeviceName(), "HXD");
    transport.Close();
    EXPECT_FALSE(transport.IsOpen());
    EXPECT_EQ(transport.OpenCount(), 2);
    EXPECT_EQ(transport.CloseCount(), 1);
    transport.SetStatusWord(0x1234);
    EXPECT_EQ(transport.StatusWord(), 0x1234u);
}

}  // namespace
