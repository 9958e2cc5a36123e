#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "qa/CFactoryKeyMonitor.h"
#include "qa/CSensorCheckWorker.h"

namespace {

using namespace std::chrono_literals;

// A read that hangs in the transport until the test lets it go. Held by shared pointer: a
// thread left behind still uses it after the test's objects are gone.
struct HangingRead {
    std::mutex mutex;
    std::condition_variable changed;
    bool reading = false;
    bool released = false;
    std::atomic<int> posts{0};

    std::uint32_t Read() {
        std::unique_lock lock(mutex);
        reading = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
        return 0x40000000u;
    }
    bool WaitUntilReading() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [this] { return reading; });
    }
    void Release() {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// Waits until what the weak pointer watches is gone: the thread left behind let go of it.
bool GoneWithin(const std::weak_ptr<void>& watched, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!watched.expired()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(BoundedStops, TheWindowsWaitForItsThreadsIsFiveSeconds) {
    EXPECT_EQ(CFactoryKeyMonitor::kStopWait, 5000ms);
    EXPECT_EQ(CSensorCheckWorker::kStopWait, 5000ms);
}

// A key monitor whose read hangs does not freeze the window that closes: the stop ends after
// its bound, the window (and the monitor) may go, and the thread ends by itself once the read
// returns, without posting to the window that is gone.
TEST(BoundedStops, AKeyMonitorStuckInARead) {
    auto hanging = std::make_shared<HangingRead>();
    auto windowLock = std::make_shared<std::mutex>();
    const std::weak_ptr<void> watched = windowLock;
    auto monitor = std::make_unique<CFactoryKeyMonitor>(
        windowLock, [hanging] { return hanging->Read(); },
        [hanging](std::uint32_t) {
            ++hanging->posts;
            return true;
        });
    windowLock.reset();  // the monitor's thread holds it from here on
    ASSERT_TRUE(monitor->Start());
    ASSERT_TRUE(hanging->WaitUntilReading());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(monitor->Stop(300ms));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s);
    EXPECT_FALSE(monitor->Running());
    monitor.reset();  // the window goes

    hanging->Release();
    EXPECT_TRUE(GoneWithin(watched, 5s)) << "the thread did not end after its read";
    EXPECT_EQ(hanging->posts, 0);
}

// A monitor that answers ends within the bound as before, and a new start runs again.
TEST(BoundedStops, AKeyMonitorThatAnswersIsJoined) {
    std::atomic<int> posts{0};
    CFactoryKeyMonitor monitor(
        std::make_shared<std::mutex>(), [] { return 1u; },
        [&posts](std::uint32_t) {
            ++posts;
            return true;
        });
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(monitor.Start());
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (posts <= round && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(posts, round + 1);
        EXPECT_TRUE(monitor.Stop());
    }
}

// The sensor check's worker likewise: closing the window waits for a hung read only as long
// as the bound, the words shown stay, and the thread ends on its own afterwards.
TEST(BoundedStops, ASensorCheckWorkerStuckInARead) {
    auto hanging = std::make_shared<HangingRead>();
    const std::weak_ptr<void> watched = hanging;
    auto worker = std::make_unique<CSensorCheckWorker>([hanging] { return hanging->Read(); },
                                                       CSensorCheckWorker::Settings{});
    ASSERT_TRUE(worker->Start());
    ASSERT_TRUE(hanging->WaitUntilReading());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker->Stop(300ms));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s);
    EXPECT_EQ(worker->Raw(), 0u);
    worker.reset();  // the window goes

    hanging->Release();
    hanging.reset();
    EXPECT_TRUE(GoneWithin(watched, 5s)) << "the thread did not end after its read";
}

}  // namespace
