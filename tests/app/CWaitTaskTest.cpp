/*
 * Checks CWaitTask: after Start, Wait gives the callable's result, or -1 with ErrorText holding a
 * thrown CCmdError's text, and BlinkStep shows the text three steps in four.
 */
#include "app/CWaitTask.h"

#include <gtest/gtest.h>

#include "device/CCmdError.h"

namespace {

TEST(WaitTask, ReturnsTheResultOrMinusOneWithTheErrorText) {
    CWaitTask ok([] { return 7; });
    ASSERT_TRUE(ok.Start());
    EXPECT_EQ(ok.Wait(), 7);
    EXPECT_TRUE(ok.Finished());
    EXPECT_FALSE(ok.ErrorText());

    CWaitTask failing([]() -> int { throw CCmdError("Scanner cover is open."); });
    ASSERT_TRUE(failing.Start());
    EXPECT_EQ(failing.Wait(), -1);
    ASSERT_TRUE(failing.ErrorText());
    EXPECT_NE(failing.ErrorText()->find("Scanner cover is open."), std::string::npos);
}

TEST(WaitTask, BlinkHidesTheTextOneStepInFour) {
    int hidden = 0;
    // Forty calls span ten whole cycles of four, so exactly ten hidden steps are expected from any
    // starting phase.
    for (int i = 0; i < 40; ++i) {
        if (!CWaitTask::BlinkStep()) ++hidden;
    }
    EXPECT_EQ(hidden, 10);
}

}  // namespace
