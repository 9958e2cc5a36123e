#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SimRig.h"
#include "sim/CSimStiDevice.h"

namespace {

using namespace std::chrono_literals;

TEST(SimLock, TheHolderIsNamedOnlyWhileItHoldsTheLock) {
    SimRig rig;
    CSimScanner other(rig.Dir());
    EXPECT_EQ(other.LockHolder(), 0);
    ASSERT_TRUE(rig.Scanner().TryLock());
    EXPECT_EQ(other.LockHolder(), ::getpid());
    rig.Scanner().Unlock();
    EXPECT_EQ(other.LockHolder(), 0);

    // A note left by a holder that ended without unlocking names nobody.
    std::ofstream(rig.Dir() / "lock") << "999999\n";
    EXPECT_EQ(other.LockHolder(), 0);
}

// The device lock waits while holders take turns, and gives up once one holder has kept the
// scanner for the lock wait. Time is counted by the retries, not slept.
TEST(SimLock, TheDeviceLockGivesUpAfterTheWaitForOneHolder) {
    SimRig rig;
    SimOptions options;
    options.lockWait = 1000ms;
    auto waiter = std::make_shared<CSimScanner>(rig.Dir(), std::filesystem::path(), options);
    CSimScanner nextHolder(rig.Dir());
    ASSERT_TRUE(rig.Scanner().TryLock());

    std::chrono::milliseconds slept{0};
    CSimStiDevice device(waiter, [&](std::chrono::milliseconds d) { slept += d; });
    EXPECT_FALSE(device.LockDevice(60000ms));
    EXPECT_GE(slept, 1000ms);
    EXPECT_LT(slept, 1200ms);

    // The holder changes half-way: the wait starts again, and the lock is taken once free.
    slept = 0ms;
    CSimStiDevice patient(waiter, [&](std::chrono::milliseconds d) {
        slept += d;
        if (slept == 600ms) {
            rig.Scanner().Unlock();
            ASSERT_TRUE(nextHolder.TryLock());
            // In this test every holder is this process; the note stands for another one.
            std::ofstream(rig.Dir() / "lock") << "12345\n";
        } else if (slept == 1400ms) {
            nextHolder.Unlock();
        }
    });
    EXPECT_TRUE(patient.LockDevice(60000ms));
    EXPECT_GE(slept, 1400ms);
    EXPECT_TRUE(waiter->Locked());
}

// Many processes starting on a new state folder at once: every one of them must find or
// make the same scanner, and every change must be stored. Threads with their own instances
// take the same file locks as processes do.
TEST(SimLock, ConcurrentFirstUseOfNewFoldersNeverFails) {
    constexpr int kRounds = 30;
    constexpr int kInstances = 30;
    std::atomic<int> failures{0};
    std::string firstFailure;
    std::mutex failureMutex;
    auto fail = [&](const std::string& why) {
        std::lock_guard guard(failureMutex);
        if (failures++ == 0) {
            firstFailure = why;
        }
    };
    for (int round = 0; round < kRounds; ++round) {
        TestPaths::ScopedTempDir folder;
        const auto state = folder.Path() / "state";
        std::vector<std::jthread> threads;
        for (int i = 0; i < kInstances; ++i) {
            threads.emplace_back([&, i] {
                try {
                    // Every holder here is this process, so the wait cannot see the turns
                    // change hands; it must outlast the whole queue.
                    SimOptions options;
                    options.lockWait = std::chrono::minutes(1);
                    auto scanner =
                        std::make_shared<CSimScanner>(state, std::filesystem::path(), options);
                    CSimStiDevice device(scanner, [](std::chrono::milliseconds d) {
                        std::this_thread::sleep_for(d / 10);
                    });
                    if (!device.LockDevice(60000ms)) {
                        fail("lock not taken");
                        return;
                    }
                    // SEND of the user scale rate: a change that must be stored.
                    const std::vector<Byte> cdb = {0xFF, 0, 0x44, 0, 0, 0, 0, 0, 2, 0};
                    const std::vector<Byte> rate = {Byte(0x80), Byte(i)};
                    SimExchange send;
                    send.cdb = cdb;
                    send.direction = SimDirection::Out;
                    send.dataOut = rate;
                    if (!scanner->Execute(send).good) {
                        fail("change not stored");
                    }
                    device.UnLockDevice();
                } catch (const std::exception& e) {
                    fail(e.what());
                }
            });
        }
    }
    EXPECT_EQ(failures.load(), 0) << firstFailure;
}

}  // namespace
