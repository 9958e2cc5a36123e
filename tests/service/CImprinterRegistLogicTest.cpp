/*
 * Checks CImprinterRegistLogic's conversion between dots and millimetre text, and its writes of
 * the leading and trailing values to the simulated scanner. Those values are read back through
 * CRegistrationData. Judging by the numbers, one dot is 25.4 / 1200 mm.
 */
#include "service/CImprinterRegistLogic.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "Scanner/adjust/CRegistrationData.h"
#include "ServiceLogicFixture.h"

namespace {

TEST(ImprinterRegistConversion, DotsShowAsMillimetresRoundedHalfUp) {
    struct Case {
        int dots;
        const char* text;
    };
    // For example, 59 dots are 1.2488 mm, shown as "1.2"; 2 dots are 0.042 mm, shown as "0.0";
    // 32767 dots are 693.57 mm, shown as "693.6".
    const Case cases[] = {
        {0, "0.0"},
        {59, "1.2"},
        {-59, "-1.2"},
        // 300 dots are 6.35 mm exactly and 900 are 19.05 mm: the half rounds away from 0.
        {300, "6.4"},
        {-300, "-6.4"},
        {900, "19.1"},
        {1500, "31.8"},
        {2, "0.0"},
        {-2, "0.0"},
        {32767, "693.6"},
        {-32768, "-693.6"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CImprinterRegistLogic::DotsToText(static_cast<std::int16_t>(c.dots)), c.text)
            << c.dots;
    }
}

TEST(ImprinterRegistConversion, TypedMillimetresBecomeDots) {
    struct Case {
        const char* text;
        std::optional<std::int16_t> dots;
    };
    // Text is rounded to the nearest dot: 6.4 mm is 302.36 dots, giving 302, and 693.5 mm is
    // 32763.8, giving 32764. At 693.6 mm, 32768.5 exceeds the int16 range and gives nothing.
    // Spaces, a comma decimal point and a plus sign are accepted; units, nan and inf are not.
    const Case cases[] = {
        {"-1.25", -59},
        {"1.25", 59},
        {"6.4", 302},
        {" 1,3 ", 61},
        {"+2", 94},
        {"0", 0},
        {"-0.01", 0},
        {"693.5", 32764},
        {"693.6", std::nullopt},
        {"694", std::nullopt},
        {"-700", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1.2mm", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CImprinterRegistLogic::TextToDots(c.text), c.dots) << c.text;
    }
}

class ImprinterRegistOnSimulator : public ServiceLogicTest {};

TEST_F(ImprinterRegistOnSimulator, WritesTrailingFirstAndShowsWhatTheScannerHolds) {
    Start(R"({"commandLog": true})");
    CImprinterRegistLogic logic(Scanner());
    EXPECT_EQ(logic.Read().leading, "0.0");
    // -1.25 mm and 6.35 mm become -59 and 300 dots, and the text read back rounds them to "-1.2"
    // and "6.4".
    const auto shown = logic.Write({"-1.25", "6.35"});
    const CRegistrationData::Imprinter held = CRegistrationData(Scanner()).ReadImprinter();
    EXPECT_EQ(held.leading, -59);
    EXPECT_EQ(held.trailing, 300);
    EXPECT_EQ(shown.leading, "-1.2");
    EXPECT_EQ(shown.trailing, "6.4");
    // The data carry the trailing-edge value first.
    const auto log = Sent();
    const auto write = std::find_if(log.rbegin(), log.rend(), [](const SimLogEntry& e) {
        return e.cdb.size() > 2 && e.cdb[0] == 0xFF && e.cdb[2] == 0x48;
    });
    ASSERT_NE(write, log.rend());
    ASSERT_EQ(write->dataOut.size(), 4u);
    // The first two data bytes hold the trailing value big-endian.
    EXPECT_EQ((write->dataOut[0] << 8) | write->dataOut[1], 300);

    // Only the changed field moves: the other keeps its exact dots, not its rounded text.
    logic.Write({"2", "6.4"}, true, false);
    EXPECT_EQ(CRegistrationData(Scanner()).ReadImprinter().trailing, 300);
    EXPECT_EQ(CRegistrationData(Scanner()).ReadImprinter().leading, 94);
    logic.Write({"-1.25", "6.4"}, true, true);
    EXPECT_EQ(CRegistrationData(Scanner()).ReadImprinter().trailing, 302);

    // A field the scanner cannot hold writes nothing.
    EXPECT_THROW(logic.Write({"800", "1"}), std::invalid_argument);
    EXPECT_EQ(CRegistrationData(Scanner()).ReadImprinter().leading, -59);
}

}  // namespace
