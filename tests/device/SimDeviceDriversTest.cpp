/*
 * Checks the still-image and ASPI transports against a simulated scanner, covering opening,
 * commands, failure sense, the device lock and dropping off the bus. MakeScanner builds a
 * simulated scanner over a per-test state folder. StillImageOver wraps that scanner in a simulated
 * still-image system and a CSTIIF transport fixed to one record layout. The still-image tests run
 * once per layout. The ASPI test builds a CScsi transport whose manager factory places the scanner
 * at adapter 2, target 5.
 */
#include <gtest/gtest.h>

#include <thread>

#include "device/CCmdError.h"
#include "device/CSTIIF.h"
#include "device/CScsi.h"
#include "device/CWaitDeviceArrivalLogic.h"
#include "sim/CSimArrivalSource.h"
#include "sim/CSimAspiManager.h"
#include "sim/CSimStillImageSystem.h"
#include "support/TestPaths.h"

namespace {

using namespace std::chrono_literals;

// The inquiry asks for 0x24 = 36 bytes, which matches the 36-byte buffers the tests read it into.
const CCDB kInquiryCdb{0x12, 0x00, 0x00, 0x00, 0x24, 0x00};
const CCDB kUnknownOperation{0xEE, 0x00, 0x00, 0x00, 0x00, 0x00};
// Sending this block makes the simulated scanner drop off the bus, as the reset and off-the-bus
// tests rely on.
const CCDB kReselect{0xFF, 0x00, 0xC7, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Takes 28 bytes from offset 8, which ends exactly at byte 36 of the inquiry buffer; the tests
// compare only the first 16 of them.
std::string Identification(const CMsgBuffer& inquiry) {
    return std::string(reinterpret_cast<const char*>(inquiry.Data()) + 8, 28);
}

// The reset delay is how long the scanner stays away after a reset; 20 ms keeps the reconnect test
// quick in real time.
std::shared_ptr<CSimScanner> MakeScanner(const std::filesystem::path& state,
                                         std::chrono::milliseconds resetDelay = 20ms) {
    SimOptions options;
    options.resetDelay = resetDelay;
    return std::make_shared<CSimScanner>(state, std::filesystem::path{}, options);
}

// Pass a counter in `waited` to learn how long lock waits would have slept; the system only adds
// the durations to it.
std::unique_ptr<CSTIIF> StillImageOver(std::shared_ptr<CSimScanner> scanner,
                                       sti_record::Layout layout,
                                       std::chrono::milliseconds* waited = nullptr) {
    // Lock waits do not sleep: a refused lock is refused at once in test time.
    auto system = std::make_shared<CSimStillImageSystem>(
        std::vector<std::shared_ptr<CSimScanner>>{std::move(scanner)},
        [waited](std::chrono::milliseconds duration) {
            // Without a counter the durations are simply dropped.
            if (waited != nullptr) {
                *waited += duration;
            }
        });
    // The layout provider always returns the one layout given, so each instance of a test
    // exercises a single record layout.
    auto transport = std::make_unique<CSTIIF>(system, [layout] { return layout; });
    // Only index 0 yields a name; any other index gives an empty string.
    transport->SetWantedNameProvider(
        [](int index) { return index == 0 ? std::string("STI\\NORVEL HXD-118 USB") : ""; });
    return transport;
}

class SimStillImage : public ::testing::TestWithParam<sti_record::Layout> {
protected:
    // Each test gets a fresh folder, and every scanner made in one test shares the state kept in
    // it.
    TestPaths::ScopedTempDir state;
};

TEST_P(SimStillImage, InquiryAndAFailingCommandWithItsSense) {
    auto transport = StillImageOver(MakeScanner(state.Path()), GetParam());
    ASSERT_TRUE(transport->Open());
    EXPECT_EQ(transport->DeviceName(), "STI\\NORVEL HXD-118 USB");
    EXPECT_TRUE(transport->OptionFlag());

    CMsgBuffer inquiry(36);
    EXPECT_EQ(transport->DataIn(kInquiryCdb, inquiry), 0);
    EXPECT_EQ(Identification(inquiry).substr(0, 16), "NORVEL  HXD-118 ");

    // NoData reports a failed command by throwing CCmdError, so reaching FAIL means nothing was
    // thrown.
    try {
        transport->NoData(kUnknownOperation);
        FAIL() << "no error";
    } catch (const CCmdError& error) {
        EXPECT_TRUE(error.Matches(5, 0x20, 0x00));
        EXPECT_EQ(error.Text(), "Invalid operation code");
    }
    // A good command afterwards is not disturbed by the fetched sense.
    EXPECT_EQ(transport->DataIn(kInquiryCdb, inquiry), 0);
}

// Both scanners share one state folder, so the lock taken by the first transport is seen by the
// second.
TEST_P(SimStillImage, LockKeepsASecondUserAwayUntilClosed) {
    auto first = StillImageOver(MakeScanner(state.Path()), GetParam());
    // Another instance of the same simulated scanner, as a second process would have.
    std::chrono::milliseconds waited{0};
    auto second = StillImageOver(MakeScanner(state.Path()), GetParam(), &waited);
    ASSERT_TRUE(first->Open());
    // The first transport holds the lock, so the second open is refused and leaves the second
    // transport closed.
    EXPECT_FALSE(second->Open());
    EXPECT_FALSE(second->IsOpen());
    // The second user waited the simulator's short busy wait (lockWaitMs, 3000 ms by default),
    // not the still-image lock's full minute, before giving up.
    EXPECT_EQ(waited, std::chrono::milliseconds(3000));
    // Closing releases the lock, and only then does the second open succeed.
    first->Close();
    EXPECT_TRUE(second->Open());
}

TEST_P(SimStillImage, ResetDropsOffAndTheArrivalWaitReconnects) {
    auto scanner = MakeScanner(state.Path());
    auto transport = StillImageOver(scanner, GetParam());
    ASSERT_TRUE(transport->Open());
    // Arrivals are watched on the same scanner object the transport uses, so its return after the
    // reset is reported.
    CSimArrivalSource arrivals(scanner);

    // Waits in test time; each poll gives the simulator's bus a real millisecond.
    struct TestClock : IWaitClock {
        // Time seen by the wait logic is only this counter, which SleepFor advances.
        TimePoint Now() override { return now; }
        // Each requested sleep moves test time forward by its full length but costs one real
        // millisecond. The 20 ms reset delay therefore passes after about 20 polls.
        void SleepFor(std::chrono::milliseconds duration) override {
            now += duration;
            std::this_thread::sleep_for(1ms);
        }
        TimePoint now{};
    } clock;
    // The three steps are: send the reselect block, close the transport, and reopen it. Reopening
    // returns false while Open fails and confirms a successful open with an inquiry. 60 s is the
    // limit given for the whole wait.
    CWaitDeviceArrivalLogic wait(
        {[&] { transport->NoData(kReselect); }, [&] { transport->Close(); },
         [&] {
             if (!transport->Open()) {
                 return false;
             }
             CMsgBuffer inquiry(36);
             transport->DataIn(kInquiryCdb, inquiry);
             return true;
         }},
        60s);
    // Connected means the reopen step returned true.
    EXPECT_EQ(wait.Run(&arrivals, clock), CWaitDeviceArrivalLogic::Result::Connected);
    // Connected after the arrival's short wait, well before the 12 s attempt.
    EXPECT_LT(clock.now - IWaitClock::TimePoint{}, 12s);
    // One attempt was enough, so no retry of the reset sequence was needed.
    EXPECT_EQ(wait.Attempts(), 1);
    EXPECT_TRUE(transport->IsOpen());
}

// After the reset and close, the scanner is absent, the wanted name is not found and opening
// fails.
TEST_P(SimStillImage, ScannerOffTheBusIsNotListed) {
    // Long enough that the scanner cannot come back while a loaded machine runs the checks.
    auto scanner = MakeScanner(state.Path(), 60s);
    auto transport = StillImageOver(scanner, GetParam());
    ASSERT_TRUE(transport->Open());
    // The reselect takes the scanner off the bus, and the 60 s reset delay keeps it away for the
    // rest of the test.
    transport->NoData(kReselect);
    transport->Close();
    EXPECT_FALSE(scanner->Present());
    EXPECT_FALSE(transport->WantedDevicePresent());
    EXPECT_FALSE(transport->Open());
}

// Every TEST_P of SimStillImage runs once with the native layout and once with the 64-bit system
// layout.
INSTANTIATE_TEST_SUITE_P(Layouts, SimStillImage,
                         ::testing::Values(sti_record::Layout::Native,
                                           sti_record::Layout::System64),
                         [](const auto& info) {
                             // The parameter name becomes the test name's suffix, e.g. .../Native.
                             return info.param == sti_record::Layout::Native ? "Native"
                                                                             : "System64";
                         });

// Unlike the still-image tests, this one runs only once, with no layout parameter.
TEST(SimAspi, ScannerIsFoundAtItsPositionAndReportsSenseInTheBlock) {
    TestPaths::ScopedTempDir state;
    auto scanner = MakeScanner(state.Path());
    // The factory places the simulated scanner at host adapter 2, target 5, which the checks below
    // expect back.
    CScsi transport([scanner] { return std::make_unique<CSimAspiManager>(scanner, 2, 5); });
    // Entry 0 is a still-image name and entry 1 an ASPI one; the ASPI transport is expected to
    // match by entry 1. DeviceName then reports that entry without its prefix.
    transport.SetWantedNameProvider([](int index) {
        return index == 0   ? std::string("STI\\NORVEL HXD-118 USB")
               : index == 1 ? std::string("ASPI\\NORVEL  HXD-118")
                            : std::string();
    });
    ASSERT_TRUE(transport.Open());
    EXPECT_EQ(transport.HostAdapter(), 2);
    EXPECT_EQ(transport.Target(), 5);
    EXPECT_EQ(transport.DeviceName(), "NORVEL  HXD-118");
    // With the scanner on adapter 2, three adapters are expected to be counted.
    EXPECT_EQ(transport.AdapterCount(), 3);

    CMsgBuffer inquiry(36);
    // The ASPI transport's DataIn is expected to return 1281 (5 * 256 + 1) here, where the
    // still-image transport returns 0.
    EXPECT_EQ(transport.DataIn(kInquiryCdb, inquiry), 5 * 256 + 1);
    try {
        transport.NoData(kUnknownOperation);
        FAIL() << "no error";
    } catch (const CCmdError& error) {
        // The bytes checked hold the adapter 2, the target 5 and the opcode 0xEE that were given
        // to this request.
        EXPECT_EQ(error[2], 2);  // the block of this very request
        EXPECT_EQ(error[8], 5);
        EXPECT_EQ(error[48], 0xEE);
        EXPECT_EQ(error.Text(), "Invalid operation code");
    }
    // Rescan is only required not to throw; an escaping exception would fail the test.
    transport.Rescan();
}

}  // namespace
