// The factory window's steps on the simulated HXD-118, without the window: what each step
// sends, what it shows, its lamp and the line it leaves in the result file.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "Scanner/ScannerFixture.h"
#include "Scanner/adjust/CRegistrationData.h"
#include "base/CMemoryProfileStore.h"
#include "commands/CServiceUserData.h"
#include "device/CCmdError.h"
#include "qa/CFactoryQAModeLogic.h"
#include "qa/CFactoryResultFile.h"

namespace {

using scanner_test::ScannerOnSimulator;

// Stands in for the process launcher. It records each argument vector and notes whether the
// scanner was connected at the moment of the launch, without starting anything. It then reports a
// normal end with status 0, so the logic treats the program as having run.
class RecordingLauncher : public IProcessLauncher {
public:
    explicit RecordingLauncher(CScannerCorvid* scanner) : scanner_(scanner) {}
    Result RunAndWait(const std::vector<std::string>& arguments) override {
        calls.push_back(arguments);
        // Read during the launch, not after it, so the measurement test can show that the logic
        // let go of the scanner before starting the application.
        connectedWhileRunning = scanner_->IsConnected();
        Result result;
        result.outcome = Outcome::Ended;
        result.exitStatus = 0;
        return result;
    }
    std::vector<std::vector<std::string>> calls;
    // Starts true so that a launch that never happens cannot pass for a disconnected one.
    bool connectedWhileRunning = true;

private:
    CScannerCorvid* scanner_;
};

// Fixture that builds the window logic over the simulator with every side effect sent into its
// members: messages, errors, wait texts, sleeps, posted key states and the log. Each test can then
// check what a step would have shown or waited for.
class FactoryQAModeOnSimulator : public ScannerOnSimulator {
protected:
    struct Shown {
        std::string text, caption;
    };

    // The logic over the simulated scanner; wait windows run their procedure on a worker as
    // the real ones do, waits are recorded instead of slept.
    void Make() {
        // Make must follow Start, since the launcher and the environment take the address of the
        // scanner that the simulator started.
        launcher_ = std::make_unique<RecordingLauncher>(&Scanner());
        CFactoryQAModeLogic::Environment env;
        env.scanner = &Scanner();
        env.profile = &profile_;
        // Looks up "section.key" in ini_, so "CheckAnalog.CheckTrial" gives 3 when a test set it.
        // Otherwise it falls back to the default passed in.
        env.readIniInt = [this](const std::string& section, const std::string& key, int value) {
            const auto found = ini_.find(section + "." + key);
            return found != ini_.end() ? found->second : value;
        };
        // Every string setting keeps its default.
        env.readIniString = [](const std::string&, const std::string&, const std::string& value) {
            return value;
        };
        env.log = [this](const std::string& line) { log_ += line; };
        env.launcher = launcher_.get();
        // The result file lands in the test's temporary folder, so ResultFileText reads exactly
        // what the steps wrote.
        env.resultFile = folder_.Path() / CFactoryResultFile::kFileName;
        env.lineResultsFile = lineResultsFile_;
        // Recording instead of sleeping keeps the tests fast and lets them assert the exact
        // pauses, such as {1000, 5000} in the analog check.
        env.sleep = [this](int ms) { sleeps_.push_back(ms); };
        CFactoryQAModeLogic::Ui ui;
        // The procedure runs on its own thread and is joined before returning, so the references
        // the lambda captures stay valid. A CCmdError it throws is recorded as an error, and the
        // result then stays -1.
        ui.runWait = [this](const std::string& text, bool, std::function<int()> procedure) {
            waitTexts_.push_back(text);
            int result = -1;
            std::thread worker([&] {
                try {
                    result = procedure();
                } catch (const CCmdError& error) {
                    errors_.push_back(error.Text());
                }
            });
            worker.join();
            return result;
        };
        ui.message = [this](const std::string& text, const std::string& caption) {
            shown_.push_back({text, caption});
        };
        ui.error = [this](const std::string& text) { errors_.push_back(text); };
        // Called from the key monitor's thread, hence the mutex; the notification wakes the waits
        // in the key monitor test.
        ui.postState = [this](std::uint32_t state) {
            const std::lock_guard lock(statesMutex_);
            states_.push_back(state);
            statesChanged_.notify_all();
            return true;
        };
        logic_ = std::make_unique<CFactoryQAModeLogic>(std::move(env), std::move(ui));
    }

    // Reads in binary so the "\r\n" line ends reach the assertions unchanged.
    std::string ResultFileText() const {
        std::ifstream in(folder_.Path() / CFactoryResultFile::kFileName, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    CMemoryProfileStore profile_;
    std::filesystem::path lineResultsFile_;
    std::map<std::string, int> ini_;
    std::unique_ptr<RecordingLauncher> launcher_;
    std::string log_;
    std::vector<int> sleeps_;
    std::vector<std::string> waitTexts_;
    std::vector<Shown> shown_;
    std::vector<std::string> errors_;
    std::mutex statesMutex_;
    std::condition_variable statesChanged_;
    // Guarded by statesMutex_, since the monitor thread appends while the test thread reads.
    std::vector<std::uint32_t> states_;
    // Declared last, so it is destroyed first, while the launcher and the profile whose addresses
    // it was given still exist.
    std::unique_ptr<CFactoryQAModeLogic> logic_;
};

TEST_F(FactoryQAModeOnSimulator, OpeningShowsTheSerialNumberAndItsRemainder) {
    Start(R"({"serial": "COR00042"})");
    Make();
    logic_->Open();
    EXPECT_EQ(logic_->Prefix(), "COR");
    EXPECT_EQ(logic_->Remainder(), "00042");
    EXPECT_EQ(logic_->Title(), Scanner().IdentificationText() + "\tCOR00042");
    // After Open no step's lamp is lit, checked over every index from 0 to kStepCount - 1.
    for (int step = 0; step < CFactoryQAModeLogic::kStepCount; ++step) {
        EXPECT_FALSE(logic_->Lamp(CFactoryQAModeLogic::Step(step)));
    }
    logic_->Shut();
}

TEST_F(FactoryQAModeOnSimulator, SerialNumberKeepsTheLastEightOrRefusesAndWritesNothing) {
    Start(R"({"serial": "COR00042"})");
    Make();
    logic_->Open();
    // Seven characters are too few: the entry is refused with a message and the stored serial
    // stays "COR00042".
    logic_->SerialNumberStep("1234567");
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, "Length of serial number is invalid!");
    EXPECT_EQ(Scanner().ReadSerialNumber(), "COR00042");
    // "&Set." shows its lamp even after a refused entry.
    EXPECT_TRUE(logic_->Lamp(CFactoryQAModeLogic::kSerialNumber));

    // Nine characters are more than eight, so only the last eight, "B1234567", are written. Both
    // the field and the title follow the new serial.
    logic_->SerialNumberStep("AB1234567");
    EXPECT_EQ(Scanner().ReadSerialNumber(), "B1234567");
    EXPECT_EQ(logic_->SerialField(), "B1234567");
    EXPECT_EQ(logic_->Title(), Scanner().IdentificationText() + "\tB1234567");
    logic_->Shut();
}

TEST_F(FactoryQAModeOnSimulator, EnterRunsTheProcedureWithoutTheLampForARefusedEntry) {
    Start();
    Make();
    logic_->Open();
    // Unlike SerialNumberStep, the procedure lights the lamp only for an accepted entry;
    // "ZZ87654321" keeps its last eight, "87654321".
    logic_->SerialNumberProcedure("short");
    EXPECT_FALSE(logic_->Lamp(CFactoryQAModeLogic::kSerialNumber));
    logic_->SerialNumberProcedure("ZZ87654321");
    EXPECT_EQ(Scanner().ReadSerialNumber(), "87654321");
    EXPECT_TRUE(logic_->Lamp(CFactoryQAModeLogic::kSerialNumber));
    logic_->Shut();
}

// The top edge planted in the chart, in 300 dpi lines late: with the start value -24 the edge
// is found 12 lines later, so 9 gives e = 21 and 10 gives e = 22.
std::string ChartWithTopError(int lines) {
    nlohmann::json config;
    config["unitSeed"] = 11;
    config["imaging"]["chart"]["topErrorMm"] = lines * 25.4 / 300.0;
    config["imaging"]["chart"]["positionTopErrorMm"] = {0.0, 0.0, 0.0};
    config["imaging"]["chart"]["skew"] = 0.0;
    return config.dump();
}

TEST_F(FactoryQAModeOnSimulator, RegistrationWritesAnEdgeInsideTheLimits) {
    // Nine lines late gives edge 21, inside the limits, so the value 18 is written and the lamp
    // lit.
    Start(ChartWithTopError(9));
    Scanner().Acquisition().SetTempFolder(folder_.Path());
    sim_->SetPaperOnTray(true);
    Make();
    logic_->Open();
    logic_->RegistrationStep();
    ASSERT_TRUE(logic_->Found().registration);
    EXPECT_EQ(logic_->Found().registration->edge, 21);
    EXPECT_EQ(logic_->Found().registration->position, 42);
    EXPECT_EQ(CRegistrationData(Scanner()).ReadValue(), 18);
    EXPECT_TRUE(logic_->Lamp(CFactoryQAModeLogic::kRegistration));
    // The result is the written value scaled by 254 / 6000: 18 × 254 / 6000 ≈ 0.762.
    EXPECT_FLOAT_EQ(logic_->Results().registration, static_cast<float>(18 * 254.0 / 6000.0));
    EXPECT_TRUE(shown_.empty());
    // The single 1000 ms pause follows the successful write.
    EXPECT_EQ(sleeps_, std::vector<int>{1000});
    logic_->Shut();
}

TEST_F(FactoryQAModeOnSimulator, RegistrationBeyondTheLimitSaysByHowMuchAndKeepsTheOldValue) {
    // Ten lines late gives edge 22 and a value of 20, which is past the upper limit.
    Start(ChartWithTopError(10));
    Scanner().Acquisition().SetTempFolder(folder_.Path());
    sim_->SetPaperOnTray(true);
    CRegistrationData(Scanner()).WriteValue(5);
    Make();
    logic_->Open();
    logic_->RegistrationStep();
    ASSERT_EQ(shown_.size(), 1u);
    // 20 × 254 / 6000 ≈ 0.847, shown rounded to two decimals as 0.85mm. The old value 5 stays and
    // no pause is taken.
    EXPECT_EQ(shown_[0].text, "Registration upper limit exceeded:0.85mm");
    EXPECT_EQ(CRegistrationData(Scanner()).ReadValue(), 5);
    EXPECT_FALSE(logic_->Lamp(CFactoryQAModeLogic::kRegistration));
    EXPECT_FLOAT_EQ(logic_->Results().registration, static_cast<float>(20 * 254.0 / 6000.0));
    EXPECT_TRUE(sleeps_.empty());
    logic_->Shut();
}

TEST_F(FactoryQAModeOnSimulator, ShipmentSetupSetsTheScannerUpAndEndsWithFour) {
    // The configured times and counters are the values the setup must overwrite.
    Start(R"({"serial": "COR00042", "sleepTime": 15, "powerOffTime": 600000,
              "counters": {"4": 1200, "28": 5}})");
    Make();
    logic_->Open();
    EXPECT_EQ(logic_->ShipmentSetupStep(), CFactoryQAModeLogic::kResultShipped);
    EXPECT_TRUE(logic_->Lamp(CFactoryQAModeLogic::kShipment));
    CServiceUserData user;
    Scanner().ReadServiceUserData(user);
    // 15 becomes 12 and 600000 becomes 14400000, and the total count is cleared.
    EXPECT_EQ(user.SleepTime(), 12u);
    EXPECT_EQ(user.AutoPowerOffTime(), 14400000u);
    EXPECT_EQ(Scanner().ReadTotalCount(), 0u);
    const std::string text = ResultFileText();
    // rfind from position 0 can only match at the start, so this checks that the file begins with
    // a line end followed by "Time,".
    EXPECT_EQ(text.rfind("\r\nTime,", 0), 0u) << text;
    // The serial's line carries zeros for the results that no step measured here.
    EXPECT_NE(text.find(",Serial No : COR00042,0.0,0.000,0.000,"), std::string::npos) << text;
    logic_->Shut();
}

TEST_F(FactoryQAModeOnSimulator, CloseAppendsALineUnlessTheScannerFails) {
    Start(R"({"serial": "COR00042"})");
    Make();
    logic_->Open();
    EXPECT_EQ(logic_->CloseStep(), CFactoryQAModeLogic::kResultClosed);
    EXPECT_NE(ResultFileText().find("Serial No : COR00042"), std::string::npos);
    logic_->Shut();

    // FEh refused: no line, nothing shown.
    StartFresh(
        R"({"faults": [{"kind": "sense", "command": "FE", "use": 1, "sense": [5, "24", 0]}]})");
    // Removes the file written in the first half, so the existence check below sees only what the
    // refused close wrote.
    std::filesystem::remove(folder_.Path() / CFactoryResultFile::kFileName);
    Make();
    logic_->Open();
    EXPECT_EQ(logic_->CloseStep(), CFactoryQAModeLogic::kResultClosed);
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / CFactoryResultFile::kFileName));
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(errors_.empty());
    logic_->Shut();
}

TEST_F(FactoryQAModeOnSimulator, MeasurementStepsAsideWhileTheApplicationRuns) {
    Start();
    // The stored path is what the step launches; the driver name argument comes from the simulated
    // HXD-118's identification.
    profile_.SetString("FactoryQAMode", "Selected Application", "/x/Wrenna3");
    Make();
    logic_->Open();
    logic_->MeasurementStep();
    ASSERT_EQ(launcher_->calls.size(), 1u);
    EXPECT_EQ(launcher_->calls[0],
              (std::vector<std::string>{"/x/Wrenna3", "/ISISDriverName:HXD118.pxn"}));
    // The scanner is disconnected during the launch and connected again afterwards, because the
    // logic gives it up while the application runs and takes it back when the application ends.
    EXPECT_FALSE(launcher_->connectedWhileRunning);
    EXPECT_TRUE(Scanner().IsConnected());
    Scanner().TestUnitReady();  // the transport answers again
    EXPECT_TRUE(logic_->Lamp(CFactoryQAModeLogic::kMeasurement));
    EXPECT_EQ(waitTexts_, std::vector<std::string>{"Runnning the Application"});
    // One 100 ms pause after the application ended.
    EXPECT_EQ(sleeps_, std::vector<int>{100});

    // Select app: the chosen file by its full name, launched at once, kept once it ran.
    logic_->ApplicationChosen("/opt/line/Wrenna3.AppImage");
    EXPECT_EQ(launcher_->calls.back(), (std::vector<std::string>{"/opt/line/Wrenna3.AppImage",
                                                                 "/ISISDriverName:HXD118.pxn"}));
    EXPECT_EQ(profile_.GetString("FactoryQAMode", "Selected Application", ""),
              "/opt/line/Wrenna3.AppImage");
    logic_->Shut();
}

TEST_F(FactoryQAModeOnSimulator, KeyMonitorPostsChangesOnlyAndPausesWhileAStepHoldsTheLock) {
    Start();
    Make();
    // Waits up to ten seconds for the number of posted states to reach count, under the same mutex
    // that postState takes.
    const auto waitFor = [this](std::size_t count) {
        std::unique_lock lock(statesMutex_);
        return statesChanged_.wait_for(lock, std::chrono::seconds(10),
                                       [&] { return states_.size() >= count; });
    };
    logic_->Open();
    // The first post is the key state read right after Open.
    ASSERT_TRUE(waitFor(1));
    sim_->SetKey(30, true);  // the start key
    // Pressing key 30 changes the state, so a second post follows.
    ASSERT_TRUE(waitFor(2));
    {
        // Holding the window lock pauses the monitor, so the key's release goes unread for the 350
        // ms.
        const std::lock_guard window(logic_->WindowLock());
        sim_->SetKey(30, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        const std::lock_guard lock(statesMutex_);
        EXPECT_EQ(states_.size(), 2u);  // paused: nothing read while the lock is held
    }
    // Once the lock is released, the change is read and posted as the third state.
    ASSERT_TRUE(waitFor(3));
    logic_->Shut();
    const std::lock_guard lock(statesMutex_);
    // Shut stops the monitor; three posts in all show that unchanged reads are not posted.
    ASSERT_EQ(states_.size(), 3u);
    // Bit 30 is set in the second state and clear in the third.
    EXPECT_EQ(states_[1] & (1u << 30), 1u << 30);
    EXPECT_EQ(states_[2] & (1u << 30), 0u);
}

// The analog check over the simulated double-feed sensor at the entry: a sheet held there
// by hand reads above the band, the check's scan takes it through, and without it the sensor
// reads its empty value inside the band. The line record then has every item OK.
TEST_F(FactoryQAModeOnSimulator, AnalogCheckSeesTheHeldSheetThenNone) {
    // Registration runs first over a chart four lines late, giving an edge inside the limits.
    Start(ChartWithTopError(4));
    Scanner().Acquisition().SetTempFolder(folder_.Path());
    sim_->SetPaperOnTray(true);
    lineResultsFile_ = folder_.Path() / "line.jsonl";
    // Three trials for each analog reading, read through readIniInt.
    ini_["CheckAnalog.CheckTrial"] = 3;
    Make();
    logic_->Open();
    logic_->RegistrationStep();
    sim_->SetPaperOnTray(false);
    sim_->SetSheetHeldAtEntry(true);
    logic_->AnalogCheckStep();
    EXPECT_TRUE(shown_.empty()) << (shown_.empty() ? "" : shown_[0].text);
    EXPECT_TRUE(errors_.empty()) << (errors_.empty() ? "" : errors_[0]);
    EXPECT_TRUE(logic_->Lamp(CFactoryQAModeLogic::kAnalogCheck));
    EXPECT_GT(logic_->Results().analogOn, 44.0f);
    EXPECT_LT(logic_->Results().analogOff, 44.0f);
    // 1000 ms comes from the registration, and 5000 ms is the pause between the two readings.
    EXPECT_EQ(sleeps_, (std::vector<int>{1000, 5000}));
    EXPECT_EQ(waitTexts_.size(), 5u);  // registration (2), On, the pause, Off

    // Closing appends the line record as one JSON object per line in line.jsonl.
    EXPECT_EQ(logic_->CloseStep(), CFactoryQAModeLogic::kResultClosed);
    std::ifstream in(lineResultsFile_);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const auto record = nlohmann::json::parse(line);
    EXPECT_EQ(record["station"], "factory");
    EXPECT_EQ(record["serial"], Scanner().ReadSerialNumber());
    EXPECT_EQ(record["verdict"], "pass") << line;
    std::set<std::string> names;
    for (const auto& item : record["items"]) {
        names.insert(item["name"].get<std::string>());
        EXPECT_EQ(item["outcome"], "OK") << item.dump();
    }
    EXPECT_EQ(names, (std::set<std::string>{"Registration", "Analog Check.Regi On",
                                            "Analog Check.Regi Off"}));
    logic_->Shut();
}

// Without a sheet at the entry Regi On fails at its first read, says so and ends the step:
// no scan, no pause, no lamp; the reading is still the result, and the record fails.
TEST_F(FactoryQAModeOnSimulator, AnalogCheckWithoutASheetFailsRegiOn) {
    Start();
    lineResultsFile_ = folder_.Path() / "line.jsonl";
    ini_["CheckAnalog.CheckTrial"] = 3;
    Make();
    logic_->Open();
    // With no sheet at the entry, the first reading is 18, which lies within 0 to 44; for Regi On
    // that is a failure.
    logic_->AnalogCheckStep();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].caption, "Analog Check Error");
    // The message gives the name, NG, the reading and the band in parentheses.
    EXPECT_EQ(shown_[0].text, "Regi On NG : 18 (0 - 44)");
    EXPECT_FLOAT_EQ(logic_->Results().analogOn, 18.0f);
    EXPECT_FALSE(logic_->Lamp(CFactoryQAModeLogic::kAnalogCheck));
    EXPECT_TRUE(sleeps_.empty());
    EXPECT_EQ(logic_->CloseStep(), CFactoryQAModeLogic::kResultClosed);
    std::ifstream in(lineResultsFile_);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(nlohmann::json::parse(line)["verdict"], "fail") << line;
    // The 18 read for Regi On reaches the result line with three decimals.
    EXPECT_NE(ResultFileText().find(",0.0,18.000,0.000,"), std::string::npos);
    logic_->Shut();
}

}  // namespace
