/*
 * Tests CCheckProcedure through ScriptedCheck, whose Check body each test passes in as a lambda.
 * RecordingSink collects status text and end reports under a mutex, because a worker thread may
 * call it. The fixture builds each Context from a shared result set, the sink, an INI file in a
 * temporary folder and a FastWaitClock, so pauses move the clock on without real waiting. The
 * cases cover how the check's result and stop or skip requests decide what is recorded, wait times
 * and settings read from the INI, translated status lines, and starting, skipping and restarting
 * on a worker thread.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>

#include "base/Translate.h"
#include "qa/CCheckProcedure.h"
#include "support/FastWaitClock.h"
#include "support/TestPaths.h"

namespace {

// Collects what the check reports, from whichever thread.
class RecordingSink : public ICheckStatusSink {
public:
    void StatusText(const std::string& text) override {
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
    }
    void CheckEnded(int result) override {
        std::lock_guard lock(mutex_);
        ended_.push_back(result);
        changed_.notify_all();
    }
    // Returns a copy taken under the lock, so the caller gets a snapshot while a worker may still
    // be appending.
    std::vector<std::string> Texts() {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    std::vector<int> Ended() {
        std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> texts_;
    std::vector<int> ended_;
};

// A check whose body the test gives.
class ScriptedCheck : public CCheckProcedure {
public:
    ScriptedCheck(Context context, std::string name, bool autoPass,
                  std::function<int(ScriptedCheck&)> body)
        : CCheckProcedure(std::move(context)),
          name_(std::move(name)),
          autoPass_(autoPass),
          body_(std::move(body)) {}
    // Stops and joins here, while body_ still exists: the base destructor runs only after the
    // derived members are destroyed, and a running worker could otherwise call a destroyed body_.
    ~ScriptedCheck() override {
        RequestStop();
        Wait();
    }
    std::string CheckName() const override { return name_; }
    bool RecordPassAutomatically() const override { return autoPass_; }
    using CCheckProcedure::Status;

protected:
    int Check() override { return body_(*this); }

private:
    std::string name_;
    bool autoPass_;
    std::function<int(ScriptedCheck&)> body_;
};

class CheckProcedureTest : public ::testing::Test {
protected:
    CCheckProcedure::Context MakeContext() { return {results, sink, CToolIniFile(ini), clock}; }
    void WriteIni(const std::string& text) { std::ofstream(ini) << text; }

    TestPaths::ScopedTempDir folder;
    // folder is declared before ini, so it is built first and ini can use its path.
    std::filesystem::path ini = folder.Path() / "tool.ini";
    CResultSet results;
    RecordingSink sink;
    FastWaitClock clock;
};

TEST_F(CheckProcedureTest, TheWorkerRecordsByTheCheckResultAndTheRequests) {
    struct Case {
        const char* what;
        bool autoPass;
        int checkResult;
        bool skip;
        int expectedResult;
        const char* expectedValue;  // "" = nothing recorded
    };
    // A result of -1 means stopped and -2 means skipped. Automatic pass records OK on 0, without
    // it nothing is recorded, and any other result records NG. A skip request only turns -1 into
    // -2; for example "skipped" returns -1 after RequestSkip, so the run yields -2 and records NG,
    // while a result of 0 stays 0 and records OK.
    const Case cases[] = {
        {"pass recorded automatically", true, 0, false, 0, "OK"},
        {"pass left to the check", false, 0, false, 0, ""},
        {"failure", false, 3, false, 3, "NG"},
        {"stopped without skip", true, -1, false, -1, "NG"},
        {"skipped", true, -1, true, -2, "NG"},
        {"skip requested but the check passed", true, 0, true, 0, "OK"},
    };
    for (const Case& c : cases) {
        results.Clear();
        // An unrelated entry shows that a run touches only its own entries.
        results.Record("Other Check", "OK");
        ScriptedCheck check(MakeContext(), "Sensor Check", c.autoPass, [&c](ScriptedCheck& self) {
            self.RecordItem("Sensor Off check", "OK");
            if (c.skip) {
                self.RequestSkip();
            }
            return c.checkResult;
        });
        EXPECT_EQ(check.RunOnThisThread(), c.expectedResult) << c.what;
        EXPECT_EQ(results.LookUp("Sensor Check"), c.expectedValue) << c.what;
        // A recorded outcome takes the check's items with it; without one they stay.
        EXPECT_EQ(results.LookUp("Sensor Check.Sensor Off check"),
                  std::string(c.expectedValue).empty() ? "OK" : "")
            << c.what;
        EXPECT_EQ(results.LookUp("Other Check"), "OK") << c.what;
    }
}

TEST_F(CheckProcedureTest, PauseSleepsTheCheckWaitTimeOnTheClock) {
    ScriptedCheck check(MakeContext(), "CMOS Check", true, [](ScriptedCheck&) { return 0; });
    const auto before = clock.Now();
    check.Pause();
    // No INI exists yet, so the default wait of 1000 ms is used.
    EXPECT_EQ(clock.Now() - before, std::chrono::milliseconds(1000));

    // Written after the check was built, yet the next Pause uses it: settings are read from the
    // file when they are asked for.
    WriteIni("[CMOS Check]\nWaitTime=250\nBlackLevel.Max=900\n[Sensor Check]\nWaitTime=5\n");
    const auto second = clock.Now();
    check.Pause();
    // The wait comes from the section named by CheckName; the Sensor Check section's 5 is ignored.
    EXPECT_EQ(clock.Now() - second, std::chrono::milliseconds(250));
    EXPECT_EQ(check.SettingInt("BlackLevel.Max", 960), 900);
    EXPECT_EQ(check.SettingInt("BlackLevel.Min", 7), 7);
    EXPECT_EQ(check.SettingString("Missing", "dflt"), "dflt");
}

TEST_F(CheckProcedureTest, AStopRequestEndsAPauseEarly) {
    ScriptedCheck check(MakeContext(), "CMOS Check", true, [](ScriptedCheck&) { return 0; });
    // A stop requested beforehand makes Pause return at once, with no time passing on the clock.
    check.RequestStop();
    const auto before = clock.Now();
    check.Pause();
    EXPECT_EQ(clock.Now(), before);
}

TEST_F(CheckProcedureTest, PostLinesTranslatesAndGrowsLineByLine) {
    // Only "Completed." is translated; the translator is cleared after the run so later tests see
    // plain English.
    SetTranslator([](std::string_view english) {
        return english == "Completed." ? std::string("Fertig.") : std::string(english);
    });
    ScriptedCheck check(MakeContext(), "CMOS Check", true, [](ScriptedCheck& self) {
        self.Status().PostLines({"CMOS Check", "Completed."});
        self.Status().PostText("as is");
        return 0;
    });
    check.RunOnThisThread();
    SetTranslator({});
    // PostLines sends the whole text so far after each line, every line translated and ended with
    // CR LF, while PostText sends its text unchanged.
    EXPECT_EQ(sink.Texts(),
              (std::vector<std::string>{"CMOS Check\r\n", "CMOS Check\r\nFertig.\r\n", "as is"}));
}

TEST_F(CheckProcedureTest, AWorkerThreadEndsOnSkipAndReportsTheEnd) {
    // Counts the body's loop passes, so the test knows the worker is inside the body before it
    // requests a skip.
    std::atomic<int> polls{0};
    ScriptedCheck check(MakeContext(), "CMOS Check", true, [&polls](ScriptedCheck& self) {
        while (!self.StopRequested()) {
            ++polls;
            std::this_thread::yield();
        }
        return -1;
    });
    check.Start();
    while (polls.load() == 0) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(check.Running());
    // The body returns -1 on the skip, which becomes -2. The sink gets one CheckEnded(-2) and the
    // check records NG with a single line item named after the check.
    check.RequestSkip();
    check.Wait();
    EXPECT_FALSE(check.Running());
    EXPECT_EQ(check.LastResult(), -2);
    EXPECT_EQ(sink.Ended(), std::vector<int>{-2});
    EXPECT_EQ(results.LookUp("CMOS Check"), "NG");
    const auto items = check.LineItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "CMOS Check");
    EXPECT_EQ(items[0].outcome, "NG");

    // Started again, the requests of the last run are forgotten and its own results cleared.
    polls = 0;
    check.Start();
    while (polls.load() == 0) {
        std::this_thread::yield();
    }
    // Starting again clears this check's results from the previous run.
    EXPECT_EQ(results.LookUp("CMOS Check"), "");
    check.RequestStop();
    check.Wait();
    // The previous run's skip request is forgotten, so a stop now gives -1 and not -2.
    EXPECT_EQ(check.LastResult(), -1);
}

}  // namespace
