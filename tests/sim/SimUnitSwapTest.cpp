// The factory line's unit swap: one unit off the bus, another on, each its own scanner.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SimRig.h"
#include "sim/CSimEngine.h"
#include "sim/CSimUnitShelf.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<Byte>;

const Bytes kUnitServiceData = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 128, 0};

std::string Serial(SimRig& rig) {
    const auto page = rig.In(kUnitServiceData, 128);
    EXPECT_TRUE(page.result.good);
    std::string serial = TextOf(page.data, 108, 16);
    return serial.substr(0, serial.find('\0'));
}

std::uint32_t UnitTotalCount(SimRig& rig) {
    const auto page = rig.In(kUnitServiceData, 128).data;
    return (std::uint32_t{page[4]} << 24) | (std::uint32_t{page[5]} << 16) |
           (std::uint32_t{page[6]} << 8) | page[7];
}

// What the bus listeners heard, in order.
class Heard {
public:
    explicit Heard(CSimScanner& scanner) : scanner_(scanner) {
        id_ = scanner_.AddBusListener([this](SimBusEvent event) {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        });
    }
    ~Heard() { scanner_.RemoveBusListener(id_); }
    std::vector<SimBusEvent> Events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool WaitFor(std::size_t count, std::chrono::milliseconds limit = 5s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Events().size() < count) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

private:
    CSimScanner& scanner_;
    int id_ = 0;
    std::mutex mutex_;
    std::vector<SimBusEvent> events_;
};

const std::vector<SimBusEvent> kGoneAndBack = {SimBusEvent::Disconnect, SimBusEvent::Arrival};

}  // namespace

TEST(SimUnitSwap, TheNextUnitIsANewScannerHeardAsADisconnectAndAnArrival) {
    // Off the bus long enough that a busy machine cannot let the next unit arrive before
    // the first command after the swap.
    SimRig rig("", std::chrono::milliseconds(300));
    rig.Scanner().SetSheetsOnTray(5);
    ASSERT_TRUE(rig.None({0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0}).result.good);
    ASSERT_TRUE(rig.None({0x31, 4, 0, 0, 0, 0, 0, 0, 0, 0}).result.good);
    ASSERT_EQ(UnitTotalCount(rig), 1u);
    rig.Scanner().SetCoverOpen(true);
    rig.Scanner().SetKey(31, true);
    const std::string first = Serial(rig);

    {
        Heard heard(rig.Scanner());
        const SimUnit next = rig.Scanner().SwapUnit(4711);
        EXPECT_EQ(next.serial, "SIM04711");
        EXPECT_FALSE(next.cameBack);
        EXPECT_FALSE(rig.None({0, 0, 0, 0, 0, 0}).result.connected) << "off the bus at first";
        ASSERT_TRUE(rig.WaitPresent());
        ASSERT_TRUE(heard.WaitFor(2));
        EXPECT_EQ(heard.Events(), kGoneAndBack);
    }

    EXPECT_EQ(Serial(rig), "SIM04711");
    EXPECT_NE(Serial(rig), first);
    EXPECT_EQ(UnitTotalCount(rig), 0u) << "a new scanner's counters";
    EXPECT_EQ(rig.Scanner().Unit().seed, 4711u);
    // The operator let go of the old unit; the paper went along.
    const std::uint32_t sensors = rig.Scanner().SensorState();
    EXPECT_EQ(sensors & (CSimEngine::kBitCoverOpen | CSimEngine::kBitStopKey), 0u);
    EXPECT_NE(sensors & CSimEngine::kBitPaperOnTray, 0u);
    // A later run on the folder finds the new unit on the bench.
    rig.Restart();
    EXPECT_EQ(Serial(rig), "SIM04711");
}

TEST(SimUnitSwap, DrawnUnitsHaveDistinctValidSerialsAndTheShelfKeepsTheRecentOnes) {
    SimRig rig;
    std::set<std::string> serials = {Serial(rig)};
    constexpr int kSwaps = 30;
    for (int i = 0; i < kSwaps; ++i) {
        const SimUnit unit = rig.Scanner().SwapUnit();
        ASSERT_TRUE(rig.WaitPresent());
        EXPECT_GE(unit.serial.size(), 8u);
        EXPECT_EQ(Serial(rig), unit.serial);
        EXPECT_TRUE(serials.insert(unit.serial).second) << unit.serial << " drawn twice";
    }
    std::size_t shelved = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(rig.Dir() / CSimUnitShelf::kFolderName)) {
        (void)entry;
        ++shelved;
    }
    EXPECT_EQ(shelved, CSimUnitShelf::kUnitsKept);
}

// A seed is a unit: the same seed gives the same scanner on any bench, and a unit that
// comes back to the bench has kept what was done to it.
TEST(SimUnitSwap, TheSameSeedIsTheSameUnitAndAUnitComesBackAsItWasLeft) {
    SimRig a;
    SimRig b;
    a.Scanner().SwapUnit(77);
    b.Scanner().SwapUnit(77);
    ASSERT_TRUE(a.WaitPresent() && b.WaitPresent());
    EXPECT_EQ(Serial(a), Serial(b));
    const auto& opticsA = a.Scanner().Engine().Config().imaging.optics[0];
    const auto& opticsB = b.Scanner().Engine().Config().imaging.optics[0];
    EXPECT_EQ(opticsA.gainAtZero, opticsB.gainAtZero);
    EXPECT_EQ(opticsA.ledEfficiency, opticsB.ledEfficiency);
    EXPECT_EQ(a.Scanner().Engine().Config().dfdCoefficientBase,
              b.Scanner().Engine().Config().dfdCoefficientBase);

    a.Scanner().SetSheetsOnTray(2);
    ASSERT_TRUE(a.None({0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0}).result.good);
    ASSERT_TRUE(a.None({0x31, 4, 0, 0, 0, 0, 0, 0, 0, 0}).result.good);
    ASSERT_EQ(UnitTotalCount(a), 1u);
    a.Scanner().SwapUnit(78);
    ASSERT_TRUE(a.WaitPresent());
    EXPECT_EQ(UnitTotalCount(a), 0u);
    EXPECT_NE(a.Scanner().Engine().Config().imaging.optics[0].gainAtZero, opticsB.gainAtZero);
    const SimUnit back = a.Scanner().SwapUnit(77);
    ASSERT_TRUE(a.WaitPresent());
    EXPECT_TRUE(back.cameBack);
    EXPECT_EQ(UnitTotalCount(a), 1u) << "the sheet it fed before";
    EXPECT_EQ(Serial(a), "SIM00077");
}

// The tool holds the scanner in one process; the operator swaps the unit from another. The
// holder hears the unit go and the next one arrive, whether it is sending commands or idle.
TEST(SimUnitSwap, AScannerHeldElsewhereFollowsTheSwap) {
    SimRig rig;
    ASSERT_TRUE(rig.Scanner().TryLock());
    const std::string first = Serial(rig);
    {
        Heard heard(rig.Scanner());
        CSimScanner operatorSide(rig.Dir());
        const SimUnit next = operatorSide.SwapUnit(31337);
        EXPECT_EQ(next.serial, "SIM31337");
        EXPECT_FALSE(rig.None({0, 0, 0, 0, 0, 0}).result.connected) << "its next command";
        ASSERT_TRUE(rig.WaitPresent());
        ASSERT_TRUE(heard.WaitFor(2));
        EXPECT_EQ(heard.Events(), kGoneAndBack);
        EXPECT_EQ(Serial(rig), "SIM31337");
    }
    {
        // Idle: nothing sent, and still it hears the swap.
        Heard heard(rig.Scanner());
        CSimScanner operatorSide(rig.Dir());
        operatorSide.SwapUnit();
        ASSERT_TRUE(heard.WaitFor(2));
        EXPECT_EQ(heard.Events(), kGoneAndBack);
        EXPECT_NE(Serial(rig), "SIM31337");
        EXPECT_NE(Serial(rig), first);
    }
    EXPECT_TRUE(rig.Scanner().Locked()) << "the lock is the bench's, not the unit's";
}
