/*
 * Checks the INI reader and writer against a text of awkward lines, the profile integer parser,
 * edits that must keep other lines and read back, and loading of paths that are no bounded regular
 * file. CIniFile::Parse builds an object from text, Value looks a key up, SetValue edits and Text
 * returns the whole text, so each edit test parses the written text again to prove the round trip.
 * CToolIniFile reads the same way from a path, answers defaults when the file cannot be read, and
 * reports the same error CIniFile::Load gives.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "base/CIniFile.h"
#include "base/CToolIniFile.h"
#include "support/HostileInputs.h"
#include "support/TestPaths.h"

namespace {

// Each line exercises one rule: a key before any section, padded section and key names, CRLF ends,
// double and single quotes, an unclosed quote, a line without an equals sign, a repeated key, a
// commented key, a second section of the same name in other case, and number forms.
const char* const kText =
    "; comment line\n"
    "top = before any section\n"
    "[ Adjust ]\r\n"
    "  Scale Max = 5  \r\n"
    "quoted=\"  spaced  \"\n"
    "single='x'\n"
    "half=\"open\n"
    "bare key\n"
    "dup=first\n"
    "dup=second\n"
    ";hidden=1\n"
    "[adjust]\n"
    "later=ignored\n"
    "[Other]\n"
    "hex=0x1F\n"
    "neg=-12abc\n"
    "bin=0b101\n"
    "oct=0o17\n"
    "text=abc\n"
    "empty=\n";

TEST(IniFile, ReadsTheWayTheWindowsReaderDoes) {
    const CIniFile ini = CIniFile::Parse(kText);
    // A nullopt value means the key is not found; names match with case and outer spaces ignored,
    // so " Adjust " and " scale max " still find 5.
    const std::pair<std::pair<const char*, const char*>, std::optional<std::string>> cases[] = {
        {{"", "top"}, "before any section"},
        {{"adjust", "SCALE MAX"}, "5"},
        {{" Adjust ", " scale max "}, "5"},
        {{"Adjust", "quoted"}, "  spaced  "},
        {{"Adjust", "single"}, "x"},
        {{"Adjust", "half"}, "\"open"},
        {{"Adjust", "bare key"}, ""},
        {{"Adjust", "dup"}, "first"},
        {{"Adjust", ";hidden"}, std::nullopt},
        {{"Adjust", "later"}, std::nullopt},  // only the first section of a name counts
        {{"Adjust", "top"}, std::nullopt},
        {{"Missing", "top"}, std::nullopt},
        {{"Other", "empty"}, ""},
    };
    for (const auto& [where, value] : cases) {
        EXPECT_EQ(ini.Value(where.first, where.second), value)
            << where.first << "/" << where.second;
    }
}

TEST(IniFile, IntegerConversion) {
    // Leading spaces and a sign are accepted, digits stop at the first non-digit, and 0x, 0b and
    // 0o select bases 16, 2 and 8, while a plain leading zero stays decimal, so 08 is 8; no digits
    // gives 0, and both large values are expected as -1.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"5", 5},           {"  -12abc", -12}, {"0x1F", 31},        {"0b101", 5},
        {"0o17", 15},       {"abc", 0},        {"+7", 7},           {"0x", 0},
        {"4294967295", -1}, {"08", 8},         {"0xfffffffff", -1},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(CIniFile::ParseProfileInt(text), value) << text;
    }
}

TEST(IniFile, SetValueKeepsOtherLinesAndReadsBack) {
    CIniFile ini = CIniFile::Parse("; keep me\n[General]\nWRITELOG=0\n\n[Scanner]\nX=1\n");
    ASSERT_TRUE(ini.SetValue("general", "writelog", "1"));
    ASSERT_TRUE(ini.SetValue("General", "Key", "  padded \"text\"  "));
    ASSERT_TRUE(ini.SetValue("General", "Quoted", "\"q\""));
    ASSERT_TRUE(ini.SetValue("New", "A", "b"));
    // The changed key stays in place, new keys go after the section's last key and before its
    // blank line, a new section is appended at the end, and a value with outer spaces or quotes is
    // wrapped in double quotes so quote stripping gives it back.
    EXPECT_EQ(ini.Text(),
              "; keep me\n[General]\nWRITELOG=1\nKey=\"  padded \"text\"  \"\n"
              "Quoted=\"\"q\"\"\n\n[Scanner]\nX=1\n[New]\nA=b\n");
    const CIniFile again = CIniFile::Parse(ini.Text());
    EXPECT_EQ(again.Value("General", "Key"), "  padded \"text\"  ");
    EXPECT_EQ(again.Value("General", "Quoted"), "\"q\"");

    // What cannot be written so that it reads back is refused, and nothing changes.
    const std::string before = ini.Text();
    // Each refusal is a text that would read back differently: a line break splits the value, an
    // equals sign or leading semicolon changes the key, a bracket ends the section name.
    EXPECT_FALSE(ini.SetValue("General", "Key", "two\nlines"));
    EXPECT_FALSE(ini.SetValue("General", "a=b", "x"));
    EXPECT_FALSE(ini.SetValue("Gen]eral", "a", "x"));
    EXPECT_FALSE(ini.SetValue("General", "", "x"));
    EXPECT_FALSE(ini.SetValue("General", ";a", "x"));
    EXPECT_FALSE(ini.SetValue("", "\xEF\xBB\xBFkey", "x"));  // would read back without it
    EXPECT_EQ(ini.Text(), before);
}

// However many byte order marks a careless save left in front, the first name is the name
// it spells, and a value stored under it reads back.
TEST(IniFile, LeadingByteOrderMarksDoNotHideTheFirstName) {
    // One to three marks are each passed over, and the edit then reparse checks that the written
    // text keeps the same first name.
    for (int marks = 1; marks <= 3; ++marks) {
        std::string text;
        for (int i = 0; i < marks; ++i) {
            text += "\xEF\xBB\xBF";
        }
        CIniFile ini = CIniFile::Parse(text + "Device=sim\n[General]\nKey=\n");
        EXPECT_EQ(ini.Value("", "device"), "sim") << marks;
        ASSERT_TRUE(ini.SetValue("", "Device", "sti"));
        EXPECT_EQ(CIniFile::Parse(ini.Text()).Value("", "Device"), "sti") << marks;
    }
}

// An INI file or profile that is no bounded regular file is not read: its values are the
// defaults, and the reason names the file.
TEST(IniFile, WhatIsNoBoundedRegularFileIsRefusedWithTheReason) {
    TestPaths::ScopedTempDir folder;
    // For each hostile path, Load gives empty text and an error naming the path and the expected
    // reason, and a CToolIniFile on that path returns the default and reports exactly that error.
    for (const auto& input : HostileInputs::Make(folder.Path())) {
        std::string error;
        const CIniFile ini = CIniFile::Load(input.path, error);
        EXPECT_EQ(ini.Text(), "") << input.name;
        EXPECT_NE(error.find(input.path.string()), std::string::npos) << input.name << error;
        EXPECT_NE(error.find(input.why), std::string::npos) << input.name << error;

        const CToolIniFile tool(input.path);
        EXPECT_EQ(tool.ReadInt("Check", "Level", 9), 9) << input.name;
        EXPECT_EQ(tool.ReadError(), error) << input.name;
    }
    // Starting non-empty proves Load clears the error for a missing file.
    std::string error = "stale";
    CIniFile::Load(folder.Path() / "none.ini", error);
    EXPECT_EQ(error, "");  // a missing file is simply empty
}

TEST(ToolIniFile, ReadsBesideTheExecutableAndFallsBackToDefaults) {
    EXPECT_EQ(CToolIniFile::PathBeside("/opt/hxd/bin/hxd118tool"), "/opt/hxd/bin/hxd118tool.ini");
    EXPECT_EQ(CToolIniFile::PathBeside(""), "");

    TestPaths::ScopedTempDir folder;
    const auto path = folder.Path() / "tool.ini";
    std::ofstream(path) << "[Check]\nLevel=0x10\nName=  Front  \nEmpty=\n";
    const CToolIniFile ini(path);
    // Integers parse as ParseProfileInt does, so 0x10 is 16, but an empty value gives the default;
    // strings lose outer spaces, defaults included.
    EXPECT_EQ(ini.ReadInt("check", "level", 3), 16);
    EXPECT_EQ(ini.ReadInt("Check", "Missing", 3), 3);
    EXPECT_EQ(ini.ReadInt("Check", "Empty", 3), 3);
    EXPECT_EQ(ini.ReadString("Check", "Name", "x"), "Front");
    EXPECT_EQ(ini.ReadString("Check", "Missing", "dflt  "), "dflt");
    std::string buffer = "untouched";
    // With size 4 only three characters are stored, so the buffer holds Fro.
    EXPECT_TRUE(ini.ReadString("Check", "Name", "", buffer, 4));
    EXPECT_EQ(buffer, "Fro");

    // With an empty path the buffer form returns false and leaves the buffer unchanged.
    const CToolIniFile nowhere{std::filesystem::path()};
    buffer = "untouched";
    EXPECT_FALSE(nowhere.ReadString("Check", "Name", "x", buffer, 100));
    EXPECT_EQ(buffer, "untouched");
    EXPECT_EQ(nowhere.ReadInt("Check", "Level", 7), 7);
    // A missing file gives the defaults.
    EXPECT_EQ(CToolIniFile(folder.Path() / "none.ini").ReadInt("Check", "Level", 9), 9);
}

}  // namespace
