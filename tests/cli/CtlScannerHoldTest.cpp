#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "CtlRunner.h"
#include "platform/CScannerHold.h"
#include "platform/UserTempFolder.h"
#include "support/FastWaitClock.h"

namespace {

using namespace std::chrono_literals;

const std::string kThisProcess = std::to_string(::getpid());

// Runs a second hxd118ctl the first time the tool waits for the scanner to come back: the
// run that reset it holds it while it is off the bus.
class SecondRunDuringTheWait : public FastWaitClock {
public:
    SecondRunDuringTheWait(const CtlSimScanner& scanner, std::vector<std::string> args)
        : scanner_(scanner), args_(std::move(args)) {}

    void SleepFor(std::chrono::milliseconds duration) override {
        if (!second) {
            const auto start = std::chrono::steady_clock::now();
            second = scanner_.Run(args_);
            took = std::chrono::steady_clock::now() - start;
        }
        FastWaitClock::SleepFor(duration);
    }

    std::optional<CtlRun> second;
    std::chrono::steady_clock::duration took{};

private:
    const CtlSimScanner& scanner_;
    std::vector<std::string> args_;
};

TEST(CtlScannerHold, ASecondRunIsBusyAtOnceAlsoWhileTheHolderWaitsForAReconnect) {
    CtlSimScanner scanner(R"({"serial": "HOLD-01", "resetDelayMs": 300})");
    SecondRunDuringTheWait clock(scanner, {"counters"});
    CCtlEnvironment environment;
    environment.waitClock = &clock;
    const CtlRun reset = scanner.Run({"reset"}, environment);
    ASSERT_EQ(reset.status, 0) << reset.err;

    ASSERT_TRUE(clock.second.has_value());
    EXPECT_EQ(clock.second->status, 1);
    EXPECT_EQ(clock.second->err, "The simulated scanner is busy: hxd118ctl (process " +
                                     kThisProcess + ", reset) is using it (state folder " +
                                     (scanner.Folder() / "state").string() +
                                     "). Let that program finish, or end it, then try again.\n");
    EXPECT_TRUE(clock.second->out.empty()) << clock.second->out;
    EXPECT_LT(clock.took, 1s);

    // The hold ended with the run that had it.
    const CtlRun after = scanner.Run({"--json", "counters"});
    EXPECT_EQ(after.status, 0) << after.err;
}

// A real scanner is held in the user's hold folder, one hold for the HXD-118 whichever
// transport reaches it; a run refused there waits for no device lock.
TEST(CtlScannerHold, ARealScannerHeldByAnotherProgramIsBusyOnEitherTransport) {
    TestPaths::ScopedTempDir folder;
    const auto holds = PrivateFolder(folder.Path() / "holds");
    ASSERT_FALSE(holds.empty());
    CCtlEnvironment environment;
    environment.holdFolder = [&](std::string*) { return holds; };

    std::optional<CScannerHold> desktop;
    desktop.emplace(holds / "hxd118.hold", CScannerHold::Holder::ThisProcess("hxd118tool"));
    ASSERT_TRUE(desktop->Held()) << desktop->Error();
    for (const char* device : {"sti", "aspi"}) {
        SCOPED_TRACE(device);
        const auto start = std::chrono::steady_clock::now();
        const CtlRun run = RunCtl({"--device", device, "--json", "identify"}, environment);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(run.status, 1);
        const std::string message = "The scanner is busy: hxd118tool (process " + kThisProcess +
                                    ") is using it. Let that program finish, or end it, then "
                                    "try again.";
        EXPECT_EQ(run.err, message + "\n");
        EXPECT_EQ(run.Json()["error"]["message"], message);
    }

    // Once it is let go, a run holds the scanner only for its own time.
    desktop.reset();
    const CtlRun free = RunCtl({"--device", "sti", "identify"}, environment);
    EXPECT_EQ(free.err.find("busy"), std::string::npos) << free.err;
    EXPECT_TRUE(
        CScannerHold(holds / "hxd118.hold", CScannerHold::Holder::ThisProcess("test")).Held());

    // No folder for the hold: the run is refused with the reason rather than left unguarded.
    environment.holdFolder = [](std::string* error) {
        *error = "/run/user/x/hxd118: open to other users";
        return std::filesystem::path();
    };
    const CtlRun unguarded = RunCtl({"--device", "sti", "identify"}, environment);
    EXPECT_EQ(unguarded.status, 1);
    EXPECT_EQ(unguarded.err,
              "The scanner cannot be held for this run: /run/user/x/hxd118: open "
              "to other users\n");
}

}  // namespace

namespace {

// What can be done without the scanner is not refused: the bundle says why it lacks the
// scanner's parts, and the operator still reaches the held simulated scanner.
TEST(CtlScannerHold, WhatNeedsNoScannerStillRunsWhileAnotherProgramHoldsIt) {
    CtlSimScanner scanner;
    ASSERT_EQ(scanner.Run({"counters"}).status, 0);
    const CScannerHold desktop(scanner.Folder() / "state" / "hold",
                               CScannerHold::Holder::ThisProcess("hxd118tool"));
    ASSERT_TRUE(desktop.Held()) << desktop.Error();

    const CtlRun bundle = scanner.Run({"support-bundle", (scanner.Folder() / "b.tar.gz").string()});
    EXPECT_EQ(bundle.status, 0) << bundle.err;
    EXPECT_NE(bundle.err.find("the bundle is made without the scanner's parts: The simulated "
                              "scanner is busy: hxd118tool (process " +
                              kThisProcess + ") is using it"),
              std::string::npos)
        << bundle.err;
    const CtlRun paper = scanner.Run({"sim", "paper", "3"});
    EXPECT_EQ(paper.status, 0) << paper.err;
}

}  // namespace
