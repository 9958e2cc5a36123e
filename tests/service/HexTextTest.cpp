/*
 * Tests the two hex parsers and the formatter. ParseHardware accepts bare hex digits only and
 * takes an empty text as 0. ParseAddress also accepts a 0x prefix or an h suffix in either case,
 * but refuses empty text. Both refuse signs, blanks and stray letters, and they keep only the last
 * eight digits. Format pads to the given width and keeps only that many low digits.
 */
#include "service/HexText.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct ParseCase {
    const char* text;
    std::optional<std::uint32_t> hardware;
    std::optional<std::uint32_t> address;
};

TEST(HexText, TheTwoWindowRulesDifferOnlyInPrefixAndSuffix) {
    const ParseCase cases[] = {
        {"1a", 0x1A, 0x1A},
        {"10", 0x10, 0x10},
        {"0x10", std::nullopt, 0x10},
        {"10h", std::nullopt, 0x10},
        {"0X10H", std::nullopt, 0x10},
        {"", 0u, std::nullopt},
        {"0x", std::nullopt, std::nullopt},
        {"h", std::nullopt, std::nullopt},
        {"10hh", std::nullopt, std::nullopt},
        {"1 0", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"g", std::nullopt, std::nullopt},
        // Only the last eight digits count.
        {"123456789", 0x23456789, 0x23456789},
        {"FFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexText::ParseHardware(c.text), c.hardware) << '"' << c.text << '"';
        EXPECT_EQ(HexText::ParseAddress(c.text), c.address) << '"' << c.text << '"';
    }
}

TEST(HexText, FormatPadsToTheWidthOfTheValue) {
    EXPECT_EQ(HexText::Format(5, 2), "05");
    EXPECT_EQ(HexText::Format(0x1234, 4), "1234");
    EXPECT_EQ(HexText::Format(0xabcdef, 8), "00ABCDEF");
    // 0x1FF at width 2 keeps the low two digits, so the result is "FF".
    EXPECT_EQ(HexText::Format(0x1FF, 2), "FF");
}

}  // namespace
