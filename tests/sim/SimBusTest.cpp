/*
 * Tests how the simulated scanner behaves on the bus. Vendor FF commands with sub-code 65h (boot)
 * or C7h (reselect) make it disconnect and then arrive again. Sub-code 66h switches to the boot
 * program without leaving the bus. EventLog records these events from the simulator's threads
 * behind a mutex, and a condition variable wakes WaitFor. Other checks cover what the boot program
 * refuses, that a reset clears memory and the main motor, and that a listener may send commands
 * from within its arrival callback.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "SimRig.h"
#include "sim/CSimEngine.h"

namespace {

using Bytes = std::vector<Byte>;

// Collects bus events from the simulator's threads.
class EventLog {
public:
    explicit EventLog(CSimScanner& scanner) : scanner_(scanner) {
        // The listener runs on a simulator thread, so every access to the event list takes the
        // mutex. The destructor removes the listener, whose lambda captures this.
        id_ = scanner.AddBusListener([this](SimBusEvent e) {
            std::lock_guard guard(mutex_);
            events_.push_back(e);
            changed_.notify_all();
        });
    }
    ~EventLog() { scanner_.RemoveBusListener(id_); }

    // Waits until count events have arrived and returns them.
    std::vector<SimBusEvent> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        // WaitFor waits at most five seconds and then returns what has arrived, even if that is
        // fewer events than asked. A short list then fails the comparison instead of hanging the
        // run, and a count of 0 returns at once.
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return events_.size() >= count; });
        return events_;
    }

private:
    CSimScanner& scanner_;
    int id_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SimBusEvent> events_;
};

std::string Revision(SimRig& rig) {
    // This sends a standard INQUIRY for 36 bytes and takes the four characters at offset 32, where
    // INQUIRY places the product revision.
    return TextOf(rig.In({0x12, 0, 0, 0, 36, 0}, 36).data, 32, 4);
}

TEST(SimBus, BootAndResetDropOffTheBusAndComeBack) {
    SimRig rig;
    {
        EventLog events(rig.Scanner());
        ASSERT_EQ(Revision(rig), "1.20");

        ASSERT_TRUE(rig.None({0xFF, 0, 0x65, 0, 0, 0, 0, 0, 0, 0}).result.good);  // Boot
        const auto whileAway = rig.In({0x12, 0, 0, 0, 36, 0}, 36);
        // The command may arrive before or after the drop-off, so the failure is checked only when
        // the scanner is already absent.
        if (!rig.Scanner().Present()) {
            EXPECT_FALSE(whileAway.result.connected);
        }
        EXPECT_EQ(events.WaitFor(2), (std::vector{SimBusEvent::Disconnect, SimBusEvent::Arrival}));
        ASSERT_TRUE(rig.WaitPresent());

        // The boot program: revision with B, no capabilities page, no service pages.
        EXPECT_EQ(Revision(rig), "B1.0");
        // In the boot program an INQUIRY for page F0h fails with sense 5/24h, a read with code 8Ch
        // fails with 5/20h, and the 2Eh command still succeeds.
        EXPECT_TRUE(rig.In({0x12, 1, 0xF0, 0, 0x1E, 0}, 30).Is(5, 0x24));
        EXPECT_TRUE(rig.In({0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}, 128).Is(5, 0x20));
        EXPECT_TRUE(rig.In({0x2E, 0, 0x10, 0, 0, 0, 0, 0, 16, 0}, 16).result.good);
    }

    // A new process sees the boot program too, until a reset.
    rig.Restart();
    EXPECT_EQ(Revision(rig), "B1.0");
    EventLog after(rig.Scanner());
    ASSERT_TRUE(rig.None({0xFF, 0, 0xC7, 0, 0, 0, 0, 0, 0, 0}).result.good);  // Reselect
    EXPECT_EQ(after.WaitFor(2), (std::vector{SimBusEvent::Disconnect, SimBusEvent::Arrival}));
    ASSERT_TRUE(rig.WaitPresent());
    EXPECT_EQ(Revision(rig), "1.20");
    EXPECT_TRUE(rig.In({0x12, 1, 0xF0, 0, 0x1E, 0}, 30).result.good);
}

TEST(SimBus, ChangeBootModeKeepsTheConnection) {
    SimRig rig;
    EventLog events(rig.Scanner());
    ASSERT_TRUE(rig.None({0xFF, 0, 0x66, 0, 0, 0, 0, 0, 0, 0}).result.good);
    EXPECT_TRUE(rig.Scanner().Present());
    EXPECT_EQ(Revision(rig), "B1.0");
    EXPECT_TRUE(events.WaitFor(0).empty());
}

TEST(SimBus, ResetClearsWhatOnlyPowerKeeps) {
    SimRig rig;
    // These steps write two bytes at buffer 20h, send sub-code 50h with three bytes and check that
    // a read with code 77h is refused. After the reselect, the buffer reads back as zeros and the
    // main motor value is 0.
    ASSERT_TRUE(rig.Out({0x3C, 0, 0x20, 0, 0, 0, 0, 0, 2, 0}, {0xAB, 0xCD}).result.good);
    ASSERT_TRUE(rig.Out({0xFF, 0, 0x50, 0, 0, 0, 0, 0, 3, 0}, {0, 200, 2}).result.good);
    ASSERT_TRUE(rig.In({0x28, 0, 0x77, 0, 0, 0, 0, 0, 8, 0}, 8).Is(5, 0x24));
    ASSERT_TRUE(rig.None({0xFF, 0, 0xC7, 0, 0, 0, 0, 0, 0, 0}).result.good);
    ASSERT_TRUE(rig.WaitPresent());
    EXPECT_EQ(rig.In({0x3B, 0, 0x20, 0, 0, 0, 0, 0, 2, 0}, 2).data, (Bytes{0, 0}));
    EXPECT_EQ(rig.Scanner().Engine().Live().mainMotor.value, 0);
}

}  // namespace

namespace {

TEST(SimBus, ListenerMayTalkToTheScannerWhenItArrives) {
    SimRig rig;
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<bool> arrivalAnswer;
    // The callback sends a TEST UNIT READY (the all-zero six-byte CDB) from the simulator's
    // arrival notification, which shows that Execute can be called from inside a listener. The
    // mutex is taken only after the command, to store the answer.
    const int id = rig.Scanner().AddBusListener([&](SimBusEvent event) {
        if (event != SimBusEvent::Arrival) return;
        const std::vector<Byte> cdb = {0, 0, 0, 0, 0, 0};
        SimExchange ready;
        ready.cdb = cdb;
        const bool good = rig.Scanner().Present() && rig.Scanner().Execute(ready).good;
        std::lock_guard guard(mutex);
        arrivalAnswer = good;
        answered.notify_all();
    });
    ASSERT_TRUE(rig.None({0xFF, 0, 0xC7, 0, 0, 0, 0, 0, 0, 0}).result.good);
    {
        std::unique_lock lock(mutex);
        // A five-second bound keeps a callback that never fires from blocking the run.
        ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(5),
                                      [&] { return arrivalAnswer.has_value(); }));
        EXPECT_TRUE(*arrivalAnswer);
    }
    // The listener captures locals by reference, so it is removed before they go out of scope.
    rig.Scanner().RemoveBusListener(id);
}

}  // namespace
