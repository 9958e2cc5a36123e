#include "service/CAdjustmentLogic.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "Scanner/adjust/CRegistrationData.h"
#include "Scanner/adjust/CSensorAdjustment.h"
#include "ServiceLogicFixture.h"
#include "commands/CommandCodes.h"
#include "device/CCmdError.h"

namespace {

class AdjustmentLogicTest : public ServiceLogicTest {
protected:
    // A unit drawn from its number, with a counted sheet count, paper for every feed and the
    // command log on; extra keys are merged in.
    void StartUnit(unsigned seed, const nlohmann::json& extra = nlohmann::json::object()) {
        nlohmann::json config = {{"unitSeed", seed},
                                 {"commandLog", true},
                                 {"counters", {{"4", 1200}, {"28", 5}}},
                                 {"operator", {{{"at", 0}, {"action", "paperOnTray"}}}}};
        config.merge_patch(extra);
        StartFresh(config.dump());
        Scanner().Acquisition().SetTempFolder(folder_.Path());
        Sent();
    }

    // Runs the logic on its worker, polling as the window does, and gathers what it posted.
    void RunToEnd(CAdjustmentLogic& logic) {
        ASSERT_TRUE(logic.Start());
        while (!logic.Finished()) {
            Collect(logic);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        logic.Wait();
        Collect(logic);
    }
    void Collect(CAdjustmentLogic& logic) {
        for (std::string& text : logic.TakeProgressTexts()) progress.push_back(std::move(text));
        for (std::string& text : logic.TakeNotices()) notices.push_back(std::move(text));
    }
    bool Posted(const std::string& start) const {
        return std::any_of(progress.begin(), progress.end(),
                           [&](const std::string& t) { return t.rfind(start, 0) == 0; });
    }
    // The OBJECT POSITION functions sent, in order.
    static std::vector<int> ObjectPositions(const std::vector<SimLogEntry>& log) {
        std::vector<int> functions;
        for (const SimLogEntry& entry : log) {
            if (entry.cdb.size() > 1 && entry.cdb[0] == commands::opcode::kObjectPosition) {
                functions.push_back(entry.cdb[1] & 0x07);
            }
        }
        return functions;
    }

    std::vector<std::string> progress;
    std::vector<std::string> notices;
};

// The flagged operations on a drawn unit: the paper is put in place first, the full
// registration then writes what its result texts say, and the counters are cleared last.
TEST_F(AdjustmentLogicTest, FlaggedSequenceRunsInOrderAndSaysWhatItWrote) {
    StartUnit(7);
    CAdjustmentLogic::Flags flags;
    flags.registration = true;
    flags.clearCounters = true;
    flags.option = true;
    CAdjustmentLogic logic(Scanner(), flags);
    RunToEnd(logic);

    ASSERT_EQ(logic.Result(), CAdjustmentLogic::kCompleted) << logic.ErrorText().value_or("");
    const std::vector<int> positions = ObjectPositions(Sent());
    ASSERT_GE(positions.size(), 3u);
    EXPECT_EQ(positions[0], 0);
    EXPECT_EQ(positions[1], 4);

    ASSERT_TRUE(Posted("Regist Adjustment"));
    const CRegistrationData::Three written = CRegistrationData(Scanner()).ReadThree();
    for (const auto& [name, position] :
         {std::pair{"Left", written.left}, {"Center", written.centre}, {"Right", written.right}}) {
        const auto text = std::find_if(progress.begin(), progress.end(), [&](const auto& t) {
            return t.rfind(std::string(name) + ": ", 0) == 0;
        });
        ASSERT_NE(text, progress.end()) << name;
        // The text names the values that went to the scanner, in dots and millimetres.
        const std::string expected = "on " + std::to_string(-position.onNegated) + ", off " +
                                     std::to_string(position.off) + ", FB offset";
        EXPECT_NE(text->find(expected), std::string::npos) << *text << " / " << expected;
        EXPECT_NE(text->find(" mm)"), std::string::npos) << *text;
    }
    EXPECT_EQ(Page().TotalCount(), 0u);
    EXPECT_TRUE(notices.empty());
}

// A planted dead LED on the back: the connect check tells the level in its message box,
// fails the run with its error, and the operations after it do not run.
TEST_F(AdjustmentLogicTest, FailedConnectCheckEndsTheRunWithItsError) {
    StartUnit(3, nlohmann::json::parse(
                     R"({"imaging": {"defects": {"leds": [{"side": "back", "colour": "blue",
                                                         "factor": 0.0}]}}})"));
    CAdjustmentLogic::Flags flags;
    flags.connectCheck = true;
    flags.clearCounters = true;
    CAdjustmentLogic logic(Scanner(), flags);
    RunToEnd(logic);

    EXPECT_EQ(logic.Result(), CAdjustmentLogic::kFailed);
    ASSERT_TRUE(logic.ErrorText().has_value());
    EXPECT_EQ(*logic.ErrorText(), CCmdError(CSensorAdjustment::kBackConnectError).Text());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "Check Sensor Connected...");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("BACK MIN : ", 0), 0u) << notices[0];
    EXPECT_EQ(CAdjustmentLogic::NoticeCaption(notices[0]), "Sensor Light Error");
    EXPECT_EQ(Page().TotalCount(), 1200u);
}

// Both checks on a sound unit: each says the level it found, and the run completes.
TEST_F(AdjustmentLogicTest, ConnectCheckTwiceShowsTheLevelsOfBothSides) {
    StartUnit(11);
    CAdjustmentLogic::Flags flags;
    flags.connectCheck = true;
    flags.connectCheckAgain = true;
    CAdjustmentLogic logic(Scanner(), flags);
    RunToEnd(logic);
    ASSERT_EQ(logic.Result(), CAdjustmentLogic::kCompleted) << logic.ErrorText().value_or("");
    EXPECT_EQ(std::count(progress.begin(), progress.end(), "Check Sensor Connected..."), 2);
    EXPECT_EQ(std::count_if(progress.begin(), progress.end(),
                            [](const auto& t) { return t.rfind("Back sensor level ", 0) == 0; }),
              2);
    EXPECT_TRUE(Posted("Front sensor level "));
}

// A callback runs alone: no paper is moved for it, and any failure it raises (not only a
// command error) ends the run as failed with its text.
TEST_F(AdjustmentLogicTest, CallbackRunsAloneAndAnyFailureFailsTheRun) {
    StartUnit(2);
    struct Case {
        std::function<void(CScannerCorvid&)> work;
        int result;
        std::string error;
    };
    const std::vector<Case> cases = {
        {[](CScannerCorvid& s) { s.FeedSensorAdjustment(); }, CAdjustmentLogic::kCompleted, ""},
        {[](CScannerCorvid&) { throw CCmdError("No paper"); }, CAdjustmentLogic::kFailed,
         "No paper"},
        {[](CScannerCorvid&) { throw std::runtime_error("cannot write x.tif"); },
         CAdjustmentLogic::kFailed, "cannot write x.tif"},
    };
    for (const Case& c : cases) {
        progress.clear();
        CAdjustmentLogic logic(Scanner(), {}, c.work);
        RunToEnd(logic);
        EXPECT_EQ(logic.Result(), c.result) << c.error;
        EXPECT_EQ(logic.ErrorText().value_or(""), c.error);
        EXPECT_TRUE(ObjectPositions(Sent()).empty());
    }
    // The feed sensor's case said what it wrote.
    CAdjustmentLogic logic(Scanner(), {}, [](CScannerCorvid& s) { s.FeedSensorAdjustment(); });
    RunToEnd(logic);
    EXPECT_TRUE(Posted("Feed sensor reference "));
}

TEST(AdjustmentLogicTexts, SheetNumberPrefixAndNoticeCaptions) {
    CScannerCorvid scanner(nullptr, nullptr);
    CAdjustmentLogic logic(scanner, {});
    EXPECT_EQ(logic.Shown("Regist Adjustment"), "Regist Adjustment");
    logic.SetSheetNumber(3);
    EXPECT_EQ(logic.Shown("Regist Adjustment"), "No.3\n\nRegist Adjustment");
    EXPECT_EQ(CAdjustmentLogic::NoticeCaption("FRON MIN : 812 "), "Sensor Light Error");
    EXPECT_EQ(CAdjustmentLogic::NoticeCaption("BACK MIN : 0"), "Sensor Light Error");
    EXPECT_EQ(CAdjustmentLogic::NoticeCaption("Not Paper"), "");
}

}  // namespace
