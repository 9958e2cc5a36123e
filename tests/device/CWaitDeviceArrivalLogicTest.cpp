/*
 * Drives CWaitDeviceArrivalLogic with a fake clock that moves only when the logic sleeps and with
 * scripted arrival notifications, so the result, the simulated end time and the attempt count of
 * each case are deterministic. The scanner is three callbacks (reselect, close, connect), and a
 * run must call reselect and then close before any connect. Other tests step the logic by hand
 * through Start, OnArrival and Poll. They also stop it with a stop token or with the process-wide
 * interrupt flag on the real steady clock, and check the caution text.
 */
#include "device/CWaitDeviceArrivalLogic.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "base/CInterruptFlag.h"
#include "device/CCmdError.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// Moves only when slept on.
class FakeClock : public IWaitClock {
public:
    TimePoint Now() override { return now; }
    void SleepFor(milliseconds duration) override { now += duration; }
    // Time since the zero time point equals the total slept so far, because Now never advances by
    // itself; every endsAt expectation relies on this.
    milliseconds Elapsed() const {
        return std::chrono::duration_cast<milliseconds>(now - TimePoint{});
    }
    TimePoint now{};
};

// Arrivals scheduled at times since the reset.
class ScriptedArrivals : public IDeviceArrivalSource {
public:
    ScriptedArrivals(FakeClock& clock, std::vector<milliseconds> at) : clock_(clock), at_(at) {}
    bool Available() const override { return true; }
    // Yields the same fixed name once for each scheduled time already reached, and never twice
    // because next_ moves past it; one long sleep across several times returns them all together.
    std::vector<std::string> TakeArrivals() override {
        std::vector<std::string> names;
        while (next_ < at_.size() && clock_.Elapsed() >= at_[next_]) {
            names.push_back("\\\\?\\USB#VID_2E6A&PID_0118#1#");
            ++next_;
        }
        return names;
    }

private:
    FakeClock& clock_;
    std::vector<milliseconds> at_;
    std::size_t next_ = 0;
};

// One scripted run: the connect callback returns false before backAt, throws before answersAt and
// succeeds after; result, endsAt and attempts are what Run must report.
struct Case {
    const char* what;
    bool notifications;
    std::vector<milliseconds> arrivals;
    milliseconds backAt;           // from then on connecting succeeds
    milliseconds answersAt = 0ms;  // before then a connect that finds it throws (identification)
    CWaitDeviceArrivalLogic::Result result;
    milliseconds endsAt;
    int attempts;
};

// Traced from the rows: without notifications the attempt falls 12 s after the reset; a
// notification schedules one 4 s later (5 s gives 9 s), and a newer one restarts that delay (6 s
// gives 10 s). In the fourth row the attempt at 5 s fails and the next comes at 20 s + 4 s = 24 s;
// in the fifth the attempt at 7 s throws and the 8 s arrival leads to 12 s. An attempt still owed
// runs past the 120 s limit (119 s + 4 s = 123 s).
TEST(CWaitDeviceArrivalLogic, AttemptsFollowTheResetAndTheArrivals) {
    using R = CWaitDeviceArrivalLogic::Result;
    // clang-format off
    const Case cases[] = {
        {"back after 5 s, no notifications",
         false, {}, 5000ms, 0ms, R::Connected, 12000ms, 1},
        {"back after 5 s, notified",
         true, {5000ms}, 5000ms, 0ms, R::Connected, 9000ms, 1},
        {"two arrivals 1 s apart make one attempt",
         true, {5000ms, 6000ms}, 5000ms, 0ms, R::Connected, 10000ms, 1},
        {"failed attempt waits for the next arrival",
         true, {1000ms, 20000ms}, 15000ms, 0ms, R::Connected, 24000ms, 2},
        {"identification error counts as a failed attempt",
         true, {3000ms, 8000ms}, 3000ms, 10000ms, R::Connected, 12000ms, 2},
        {"never back, no notifications: one attempt, then the limit",
         false, {}, 999999ms, 0ms, R::TimedOut, 120000ms, 1},
        {"never back, arrivals keep coming: limit after the last attempt",
         true, {118000ms, 119000ms}, 999999ms, 0ms, R::TimedOut, 123000ms, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        ScriptedArrivals arrivals(clock, c.arrivals);
        std::vector<std::string> calls;
        std::optional<milliseconds> connectedAt;
        // Connect decides only from the fake clock, so its answer depends solely on how long Run
        // has slept.
        CWaitDeviceArrivalLogic::Scanner scanner{
            [&] { calls.push_back("reselect"); },
            [&] { calls.push_back("close"); },
            [&] {
                calls.push_back("connect");
                if (clock.Elapsed() < c.backAt) {
                    return false;
                }
                if (clock.Elapsed() < c.answersAt) {
                    throw CCmdError("not ready");
                }
                return true;
            },
        };
        CWaitDeviceArrivalLogic wait(scanner);
        const auto result = wait.Run(c.notifications ? &arrivals : nullptr, clock);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(clock.Elapsed(), c.endsAt);
        EXPECT_EQ(wait.Attempts(), c.attempts);
        // Reselect first and close second hold whatever the outcome; the size check guards the two
        // index reads.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0], "reselect");
        EXPECT_EQ(calls[1], "close");
    }
}

TEST(CWaitDeviceArrivalLogic, FailedResetEndsAtOnceWithoutClosing) {
    FakeClock clock;
    bool closed = false;
    bool connected = false;
    // The reset throws, so Run must return ResetFailed before closing, connecting or sleeping.
    CWaitDeviceArrivalLogic wait({[] { throw CCmdError::FromSense(std::vector<Byte>(14, 0)); },
                                  [&] { closed = true; }, [&] { return connected = true; }});
    EXPECT_EQ(wait.Run(nullptr, clock), CWaitDeviceArrivalLogic::Result::ResetFailed);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(connected);
    EXPECT_EQ(clock.Elapsed(), 0ms);
}

TEST(CWaitDeviceArrivalLogic, WindowDrivenStepsAndStop) {
    // The window's own timer drives the steps; an arrival restarts a running wait.
    CWaitDeviceArrivalLogic wait({[] {}, [] {}, [] { return true; }});
    const IWaitClock::TimePoint t0{};
    ASSERT_EQ(wait.Start(t0), CWaitDeviceArrivalLogic::Result::Waiting);
    // With no arrival yet the attempt is due 12 s after Start; an arrival at 1 s then pulls it to
    // 4 s after that arrival.
    EXPECT_EQ(wait.NextAttempt(), t0 + 12000ms);
    wait.OnArrival(t0 + 1000ms);
    EXPECT_EQ(wait.NextAttempt(), t0 + 5000ms);
    EXPECT_EQ(wait.Poll(t0 + 4999ms), CWaitDeviceArrivalLogic::Result::Waiting);
    // Poll makes the attempt only once its time is reached, and connect's true yields Connected.
    EXPECT_EQ(wait.Poll(t0 + 5000ms), CWaitDeviceArrivalLogic::Result::Connected);

    FakeClock clock;
    std::stop_source stop;
    // A stop requested before Run makes it return Waiting, the same value Start reports for a wait
    // in progress.
    stop.request_stop();
    CWaitDeviceArrivalLogic stopped({[] {}, [] {}, [] { return false; }});
    EXPECT_EQ(stopped.Run(nullptr, clock, stop.get_token()),
              CWaitDeviceArrivalLogic::Result::Waiting);
}

// Ctrl+C during the wait for a scanner that does not come back ends the wait on the steady
// clock within a second, not after the two-minute limit; one that came before the wait sends
// no reset at all.
TEST(CWaitDeviceArrivalLogic, AnInterruptEndsTheWaitAtOnce) {
    struct Case {
        const char* when;
        bool before;  // raised before Run, else 200 ms into the wait
        bool resetSent;
    };
    const Case cases[] = {{"during the wait", false, true}, {"before the reset", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        // The flag is process-wide, so it is cleared before and after each case to keep cases and
        // later tests apart.
        CInterruptFlag::Clear();
        int resets = 0;
        CWaitDeviceArrivalLogic wait({[&] { ++resets; }, [] {}, [] { return false; }});
        if (c.before) {
            CInterruptFlag::Raise(SIGINT);
        }
        std::jthread signal([&c] {
            if (!c.before) {
                std::this_thread::sleep_for(200ms);
                CInterruptFlag::Raise(SIGINT);
            }
        });
        const auto start = std::chrono::steady_clock::now();
        // Real steady clock, and connect always fails, so only the interrupt can end Run well
        // inside the 120 s limit.
        const auto result = wait.Run(nullptr, IWaitClock::Steady());
        const auto took = std::chrono::steady_clock::now() - start;
        // Joined before the clear below so that a raise cannot land after it.
        signal.join();
        CInterruptFlag::Clear();
        EXPECT_EQ(result, CWaitDeviceArrivalLogic::Result::Interrupted);
        EXPECT_LT(took, 1s);
        EXPECT_EQ(wait.ResetSent(), c.resetSent);
        EXPECT_EQ(resets, c.resetSent ? 1 : 0);
    }
}

// The steady clock's sleep hears the request within its hearing interval and says so.
TEST(CWaitDeviceArrivalLogic, TheSteadyClocksSleepEndsOnAnInterrupt) {
    CInterruptFlag::Clear();
    // With no raise, the flag's own sleep runs its full 30 ms and returns true.
    EXPECT_TRUE(CInterruptFlag::SleepFor(30ms));
    std::jthread signal([] {
        std::this_thread::sleep_for(100ms);
        CInterruptFlag::Raise(SIGTERM);
    });
    const auto start = std::chrono::steady_clock::now();
    // Asked for 60 s, the sleep must end shortly after the raise at 100 ms; the 90 ms floor allows
    // timer slack while showing it did wait.
    IWaitClock::Steady().SleepFor(60s);
    const auto took = std::chrono::steady_clock::now() - start;
    signal.join();
    EXPECT_GE(took, 90ms);
    EXPECT_LT(took, 1s);
    // With the flag still raised, the sleep returns false.
    EXPECT_FALSE(CInterruptFlag::SleepFor(10s));
    CInterruptFlag::Clear();
}

TEST(CWaitDeviceArrivalLogic, CautionTextHasSixLinesUnlessAMessageIsGiven) {
    // An empty message selects the built-in caution: five newlines make six lines, headed by the
    // attention line and ending with the stand-by warning.
    const std::string caution = CWaitDeviceArrivalLogic::DisplayText("");
    EXPECT_EQ(std::count(caution.begin(), caution.end(), '\n'), 5);
    EXPECT_EQ(caution.rfind("<Attention>\n", 0), 0u);
    EXPECT_EQ(caution.substr(caution.rfind('\n') + 1),
              "Avoid going into stand-by mode during upgrading.");
    EXPECT_EQ(CWaitDeviceArrivalLogic::DisplayText("Wait!\nA little more."),
              "Wait!\nA little more.");
}

}  // namespace
