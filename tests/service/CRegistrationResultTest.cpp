/*
 * CRegistrationResult::FromPreview(17, 10) yields 34 edge lines, which are 34 × 25.4 / 600 ≈
 * 1.4393 mm, and keeps value 10. Text() shows these along with 10 × 25.4 / 600 ≈ 0.42 mm for the
 * value.
 */
#include "service/CRegistrationResult.h"

#include <gtest/gtest.h>

namespace {

TEST(RegistrationResult, EdgeInLinesAndMillimetresAndTheValueWritten) {
    const CRegistrationResult result = CRegistrationResult::FromPreview(17, 10);
    EXPECT_EQ(result.edgeLines, 34);
    EXPECT_NEAR(result.edgeMm, 1.4393, 1e-4);
    EXPECT_EQ(result.value, 10);
    const std::string text = result.Text();
    EXPECT_NE(text.find("34 lines"), std::string::npos) << text;
    EXPECT_NE(text.find("1.44 mm"), std::string::npos) << text;
    EXPECT_NE(text.find("value 10 (0.42 mm)"), std::string::npos) << text;
}

}  // namespace
