/*
 * Tests the reader and writer for the LED adjustment text file, ledAdjustment.txt, which holds a
 * name line followed by a value line for each entry. Write puts eighteen pairs in a fixed order
 * and returns std::nullopt on success or an error text that names the file. Read fills a
 * CDunlinsValues from that file and returns false, leaving the values untouched, when it cannot
 * read it. Apply parses text already in memory and sets only the entries it recognises. The cases
 * cover the round trip, the parsing rules, a missing file and a symbolic link standing under the
 * file's name.
 */
#include "service/CLedValueFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/TestPaths.h"

namespace {

// Every field gets its own value so that a swapped entry shows up: gains 10 to 18, offsets 40 to
// 48, front LEDs 1001 to 1006 with 7 as the seventh member, and back LEDs 2001 to 2006 with 8.
CDunlinsValues SampleValues() {
    CDunlinsValues v;
    for (int i = 0; i < 9; ++i) {
        v.gains[i] = static_cast<std::uint8_t>(10 + i);
        v.offsets[i] = static_cast<std::uint8_t>(40 + i);
    }
    v.leds[0] = {1001, 1002, 1003, 1004, 1005, 1006, 7};
    v.leds[1] = {2001, 2002, 2003, 2004, 2005, 2006, 8};
    return v;
}

std::string ReadLedFile(const std::filesystem::path& path) {
    // Binary mode keeps the line ends byte for byte, so the written "\n" is compared exactly.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LedValueFile, WritesTheEighteenPairsInTheirFixedOrder) {
    TestPaths::ScopedTempDir folder;
    ASSERT_EQ(CLedValueFile::Write(folder.Path(), SampleValues()), std::nullopt);
    // Only gains and offsets 0 to 2 appear, and the sides alternate: the first three LED members
    // of front then back, then the three Opposite members of front then back. The seventh LED
    // member (7 and 8) is never written.
    EXPECT_EQ(ReadLedFile(folder.Path() / "ledAdjustment.txt"),
              "Gain Front and Red\n10\nOffset Front and Red\n40\n"
              "Gain Back and Blue\n11\nOffset Back and Blue\n41\n"
              "Gain Green\n12\nOffset Green\n42\n"
              "LED Front Red\n1001\nLED Front Green\n1002\nLED Front Blue\n1003\n"
              "LED Back Red\n2001\nLED Back Green\n2002\nLED Back Blue\n2003\n"
              "LED Front Opposite Red\n1004\nLED Front Opposite Green\n1005\n"
              "LED Front Opposite Blue\n1006\n"
              "LED Back Opposite Red\n2004\nLED Back Opposite Green\n2005\n"
              "LED Back Opposite Blue\n2006\n");

    CDunlinsValues back;
    ASSERT_TRUE(CLedValueFile::Read(folder.Path(), back));
    const CDunlinsValues written = SampleValues();
    // The file holds the first three gain and offset bytes and the six LED values per side.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.gains[i], written.gains[i]);
        EXPECT_EQ(back.offsets[i], written.offsets[i]);
    }
    // One field from each side is enough to show that the two LED sides were not swapped on
    // reading.
    EXPECT_EQ(back.leds[1].OppositeBlue, 2006);
    EXPECT_EQ(back.leds[0].Red, 1001);
}

TEST(LedValueFile, ReadsPairsInAnyOrderSkippingUnknownNamesAndTakingNonNumbersAsZero) {
    struct Case {
        const char* what;
        const char* text;
        // Expected afterwards: gain 0, offset 1, front Red, back Opposite Green.
        int gain0, offset1, frontRed, backOppositeGreen;
    };
    const CDunlinsValues start = SampleValues();  // gain0 10, offset1 41, 1001, 2005
    // Worked values for the wrapping case: 300 keeps its low 8 bits as 44, 70000 minus 65536 gives
    // 4464, and -2 as an unsigned 16-bit value is 65534. An offset of -1 likewise becomes 255.
    // "Gain Front" is not a known name, so it and its value 3 are skipped and gain 0 stays 10.
    const Case cases[] = {
        {"another order", "LED Back Opposite Green\n77\nGain Front and Red\n5\n", 5, 41, 1001, 77},
        {"unknown names are skipped with their values",
         "Brightness\n99\nLED Front Red\n123\nGain Front\n3\nOffset Back and Blue\n6\n", 10, 6, 123,
         2005},
        {"a value that is no number is 0", "LED Front Red\nbright\nGain Front and Red\n\n", 0, 41,
         0, 2005},
        {"the standard conversion: blanks, a sign, digits as far as they go",
         "LED Front Red\n  +42xyz\nOffset Back and Blue\n-1\n", 10, 255, 42, 2005},
        {"gains keep the low 8 bits, LED values the low 16",
         "Gain Front and Red\n300\nLED Back Opposite Green\n70000\nLED Front Red\n-2\n", 44, 41,
         65534, 4464},
        {"CR LF line ends from another system", "Gain Front and Red\r\n7\r\nLED Front Red\r\n8\r\n",
         7, 41, 8, 2005},
        {"a last name without its value changes nothing", "LED Front Red\n", 10, 41, 1001, 2005},
        {"a last value without a line end counts", "LED Front Red\n55", 10, 41, 55, 2005},
        {"a number beyond 32 bits stops at the limit (low 16 bits of 2147483647)",
         "LED Front Red\n99999999999999999999\n", 10, 41, 65535, 2005},
    };
    for (const Case& c : cases) {
        // Each case starts again from an unchanged copy, so no case sees another case's changes.
        CDunlinsValues v = start;
        CLedValueFile::Apply(c.text, v);
        EXPECT_EQ(v.gains[0], c.gain0) << c.what;
        EXPECT_EQ(v.offsets[1], c.offset1) << c.what;
        EXPECT_EQ(v.leds[0].Red, c.frontRed) << c.what;
        EXPECT_EQ(v.leds[1].OppositeGreen, c.backOppositeGreen) << c.what;
        // Fields no case names stay as they were.
        EXPECT_EQ(v.gains[3], start.gains[3]) << c.what;
        // YG is never named in the file, so Apply must leave it alone.
        EXPECT_EQ(v.leds[0].YG, start.leds[0].YG) << c.what;
    }
}

TEST(LedValueFile, AMissingFileChangesNothing) {
    TestPaths::ScopedTempDir folder;
    CDunlinsValues v = SampleValues();
    EXPECT_FALSE(CLedValueFile::Read(folder.Path(), v));
    // The whole struct is compared with operator==, so a change to any field, including those the
    // file never holds, would make this fail.
    EXPECT_EQ(v, SampleValues());
}

TEST(LedValueFile, ALinkPlantedUnderTheNameIsNeitherFollowedNorRead) {
    TestPaths::ScopedTempDir folder;
    const auto victim = folder.Path() / "victim.txt";
    std::ofstream(victim) << "LED Front Red\n4000\n";
    const auto name = folder.Path() / "ledAdjustment.txt";
    // The link stands under the real file name and points to another file that holds valid
    // content, so any value of 4000 read back would show that the link was followed.
    std::filesystem::create_symlink(victim, name);

    CDunlinsValues v = SampleValues();
    EXPECT_FALSE(CLedValueFile::Read(folder.Path(), v));
    EXPECT_EQ(v, SampleValues());

    // Write must refuse as well: it reports an error naming the file, leaves the link in place and
    // does not overwrite the file the link points to.
    const auto error = CLedValueFile::Write(folder.Path(), SampleValues());
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("ledAdjustment.txt"), std::string::npos) << *error;
    EXPECT_TRUE(std::filesystem::is_symlink(name));
    EXPECT_EQ(ReadLedFile(victim), "LED Front Red\n4000\n");
}

}  // namespace
