/*
 * Tests localisation tables read from UTF-16 files: the language block that picks the user's
 * column, translation blocks with escapes, line splitting in CLocRaw, the search through candidate
 * files, and the window translator hook. A CLocText is built from candidate paths and a Windows
 * language id; LoadBytes feeds it bytes directly, while Translate and Load read the first usable
 * candidate. Any lookup without a translation returns the English text. LanguageIdFromLocale maps
 * POSIX locale names to the same ids.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/CLocRaw.h"
#include "base/CLocText.h"
#include "base/Translate.h"
#include "base/UserLanguage.h"
#include "support/HostileInputs.h"
#include "support/TestPaths.h"

namespace {

constexpr std::uint32_t kEnglishUs = 1033;
constexpr std::uint32_t kEnglishUk = 2057;
constexpr std::uint32_t kGerman = 1031;
constexpr std::uint32_t kGermanSwiss = 2055;
constexpr std::uint32_t kJapanese = 1041;

// The bytes of a localisation file: the text as UTF-16 little-endian, with or without the
// byte-order mark.
std::vector<std::uint8_t> Utf16File(const std::u16string& text, bool withBom) {
    std::vector<std::uint8_t> bytes;
    if (withBom) {
        bytes = {0xFF, 0xFE};
    }
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// The first block lists id=name pairs and ends at the first blank line; each later block pairs an
// English line with lines named after languages. Backslash-n, backslash-quote and backslash-t in
// the file stand for a line feed, a quote and a tab, and the last line has no line end.
const std::u16string kFile =
    u"; translations of the service tool\r\n"
    u"1033=English\r\n"
    u"1031=Deutsch\r\n"
    u"1041=Japanese\r\n"
    u"\r\n"
    u"English=Scanner cover is open.\r\n"
    u"; a comment inside the block does not end it\r\n"
    u"Deutsch=Die Abdeckung des Scanners ist offen.\r\n"
    u"Japanese=\u30B9\u30AD\u30E3\u30CA\r\n"
    u"\r\n"
    u"English=Wait!\\nA little more.\n"
    u"Deutsch=Warten!\\nNoch etwas.\n"
    u"\n"
    u"English=Say \\\"Hi\\\"\tnow\n"
    u"Deutsch=Sag \\\"Hallo\\\"\\tjetzt\n"
    u"Japanese=\n"
    u"\n"
    u"English=Counter\n"
    u"Deutsch=Z\u00E4hler";

class LocalisationTest : public ::testing::TestWithParam<bool> {};

TEST_P(LocalisationTest, TranslatesWithOrWithoutByteOrderMark) {
    CLocText german({}, kGerman);
    german.LoadBytes(Utf16File(kFile, GetParam()));
    EXPECT_EQ(german.LanguageName(), "Deutsch");
    EXPECT_EQ(german.Translate("Scanner cover is open."), "Die Abdeckung des Scanners ist offen.");
    EXPECT_EQ(german.Translate("Wait!\nA little more."), "Warten!\nNoch etwas.");
    EXPECT_EQ(german.Translate("Counter"), "Z\u00E4hler");  // last line, no line end
    EXPECT_EQ(german.Translate("Say \"Hi\"\tnow"), "Sag \"Hallo\"\tjetzt");
    EXPECT_EQ(german.Translate("Not in the file"), "Not in the file");
    // The length counts UTF-8 bytes of the translation: Zähler is 7, since ä takes two.
    EXPECT_EQ(german.TranslatedLength("Counter"), std::string("Z\u00E4hler").size());

    CLocText japanese({}, kJapanese);
    japanese.LoadBytes(Utf16File(kFile, GetParam()));
    EXPECT_EQ(japanese.Translate("Scanner cover is open."), "\u30B9\u30AD\u30E3\u30CA");
    // An empty translation and a missing language line leave the English text.
    EXPECT_EQ(japanese.Translate("Say \"Hi\"\tnow"), "Say \"Hi\"\tnow");
    EXPECT_EQ(japanese.Translate("Counter"), "Counter");
}

// Runs each test of the fixture once with the byte order mark and once without.
INSTANTIATE_TEST_SUITE_P(ByteOrderMark, LocalisationTest, ::testing::Bool());

TEST(LocalisationNameRule, FallsBackByPrimaryLanguage) {
    struct Case {
        std::u16string languageBlock;
        std::uint32_t user;
        std::string name;
    };
    // An exact id wins; otherwise an entry sharing the user's primary language, the low ten bits
    // of the id, is taken, so 2055 matches 1031 or 3079. Without 1033=English no block is read,
    // and lines with a non-numeric or zero id or no equals sign are skipped.
    const Case cases[] = {
        {u"1033=English\n", kEnglishUk, "English"},                  // same primary language
        {u"1033=English\n1031=Deutsch\n", kGermanSwiss, "Deutsch"},  // sublanguage 1
        {u"1033=English\n3079=Oesterreich\n", kGermanSwiss, "Oesterreich"},
        {u"1033=English\n2057=British\n", kEnglishUk, "British"},  // exact match first
        {u"1033=English\n", kJapanese, ""},
        {u"1031=Deutsch\n", kGerman, ""},  // no language block without "1033=English"
        {u"1033=English\nabc=Nothing\n0=Zero\nno equals\n1041=Japanese\n", kJapanese, "Japanese"},
    };
    for (const Case& c : cases) {
        CLocText text({}, c.user);
        text.LoadBytes(Utf16File(c.languageBlock + u"\nEnglish=Counter\nEnglish=Count\n", false));
        EXPECT_EQ(text.LanguageName(), c.name) << c.user;
    }
    // English users see the English text even though the block starts with "English=".
    CLocText british({}, kEnglishUk);
    british.LoadBytes(Utf16File(u"1033=English\n\nEnglish=Counter\nDeutsch=Zaehler\n", true));
    EXPECT_EQ(british.Translate("Counter"), "Counter");
}

TEST(LocalisationLines, CutsAtCrLfLoneLfAndNul) {
    // Lines end at CRLF, a lone LF or a NUL; a lone CR ends the text of its line, so four then CR
    // then cut gives four, and an unpaired high surrogate becomes U+FFFD, bytes EF BF BD.
    // Subtracting one drops only the final terminator, keeping the embedded NUL.
    const char16_t text[] = u"one\r\ntwo\nthree\0four\rcut\r\n\xD800x";
    CLocRaw raw(Utf16File(std::u16string(text, std::size(text) - 1), true));
    std::vector<std::string> lines;
    while (auto line = raw.NextLine()) {
        lines.push_back(*line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "\xEF\xBF\xBDx"}));
}

TEST(LocalisationLines, AnOddLastByteAndAFileOfOtherEncodingGiveNoTranslation) {
    std::vector<std::uint8_t> bytes = Utf16File(u"1033=English\n1031=Deutsch\n", false);
    // The stray byte after the last whole code unit is ignored, and the language block still
    // reads.
    bytes.push_back('x');
    CLocText odd({}, kGerman);
    odd.LoadBytes(bytes);
    EXPECT_EQ(odd.LanguageName(), "Deutsch");

    // Eight-bit text does not decode as the expected UTF-16, so nothing matches and the English
    // text stays.
    const std::string ascii = "1033=English\n1031=Deutsch\n\nEnglish=Counter\nDeutsch=Zaehler\n";
    CLocText narrow({}, kGerman);
    narrow.LoadBytes(std::vector<std::uint8_t>(ascii.begin(), ascii.end()));
    EXPECT_EQ(narrow.Translate("Counter"), "Counter");
}

TEST(LocalisationSearch, FirstReadableCandidateWinsAndAMissingFileIsLookedForAgain) {
    TestPaths::ScopedTempDir folder;
    const auto empty = folder.Path() / "empty.LOC";
    const auto later = folder.Path() / "later.LOC";
    const auto second = folder.Path() / "second.LOC";
    std::ofstream(empty).flush();
    auto write = [](const std::filesystem::path& path, const std::u16string& text) {
        const auto bytes = Utf16File(text, true);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    // Candidates are tried in order; the missing and zero-length files give nothing, so the first
    // Translate falls back to English and the next call searches again, finding second once it
    // exists.
    CLocText text({folder.Path() / "missing.LOC", empty, later, second}, kGerman);
    EXPECT_EQ(text.Translate("Counter"), "Counter");

    write(second, u"1033=English\n1031=Deutsch\n\nEnglish=Counter\nDeutsch=Zweite\n");
    EXPECT_EQ(text.Translate("Counter"), "Zweite");
    // Once read, the tables stay as they are.
    write(later, u"1033=English\n1031=Deutsch\n\nEnglish=Counter\nDeutsch=Spaeter\n");
    EXPECT_EQ(text.Translate("Counter"), "Zweite");
}

// A localisation file that is there but cannot be used is named with the reason, at once,
// and the texts stay English; a missing one is no problem.
TEST(LocalisationSearch, AFileThatCannotBeUsedIsNamedWithTheReason) {
    TestPaths::ScopedTempDir folder;
    std::vector<HostileInputs::Case> cases = HostileInputs::Make(folder.Path());
    const auto random = folder.Path() / "random.LOC";
    {
        // A fixed seed makes the 20000 random bytes the same on every run.
        std::mt19937 bytes(118);
        std::ofstream out(random, std::ios::binary);
        for (int i = 0; i < 20000; ++i) {
            out.put(static_cast<char>(bytes()));
        }
    }
    cases.push_back({"random bytes", random, "not a localisation file"});
    for (const auto& input : cases) {
        CLocText text({input.path}, kGerman);
        const auto start = std::chrono::steady_clock::now();
        // Load lists each candidate that exists but cannot be used, each entry starting with the
        // path and a colon; here exactly one, within a second.
        const std::vector<std::string> problems = text.Load();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << input.name;
        ASSERT_EQ(problems.size(), 1u) << input.name;
        EXPECT_NE(problems[0].find(input.path.string() + ": "), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find(input.why), std::string::npos) << problems[0];
        EXPECT_EQ(text.Translate("Counter"), "Counter") << input.name;
    }

    CLocText missing({folder.Path() / "none.LOC"}, kGerman);
    // A missing candidate is no problem, so the list is empty.
    EXPECT_TRUE(missing.Load().empty());
    const auto good = folder.Path() / "good.LOC";
    const auto bytes = Utf16File(kFile, true);
    std::ofstream(good, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A bad candidate is passed over for the next one, and still named.
    CLocText both({folder.Path() / "a-fifo", good}, kGerman);
    // The first path yields one problem, yet the tables still come from good.LOC.
    EXPECT_EQ(both.Load().size(), 1u);
    EXPECT_EQ(both.Translate("Counter"), "Z\u00E4hler");
}

TEST(LocalisationWindow, TranslatesCaptionAndControlsAndKeepsEmptyTexts) {
    auto tables = std::make_shared<CLocText>(std::vector<std::filesystem::path>{}, kGerman);
    tables->LoadBytes(Utf16File(kFile, true));
    // The translator is installed through a free function and cleared with an empty one below,
    // after which TranslateText returns its input, so later tests see no German; empty texts and
    // OK, which has no entry, pass unchanged.
    SetTranslator([tables](std::string_view english) { return tables->Translate(english); });
    EXPECT_EQ(TranslateWindowTexts({"Counter", "", "Scanner cover is open.", "OK"}),
              (std::vector<std::string>{"Z\u00E4hler", "", "Die Abdeckung des Scanners ist offen.",
                                        "OK"}));
    SetTranslator({});
    EXPECT_EQ(TranslateText("Counter"), "Counter");
}

TEST(UserLanguage, FromPosixLocaleNames) {
    // The codeset after the dot and the modifier after @ are ignored; a known language with an
    // unlisted territory, as de_BE, takes that language's id, and C, POSIX, an empty name or an
    // unknown language give US English.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"en_US.UTF-8", kEnglishUs},
        {"en_GB", kEnglishUk},
        {"ja_JP.eucJP", kJapanese},
        {"de_DE@euro", kGerman},
        {"fr_FR.UTF-8", 1036},
        {"de_CH.UTF-8", kGermanSwiss},
        {"de", kGerman},
        {"de_BE.UTF-8", kGerman},
        {"C", kEnglishUs},
        {"POSIX", kEnglishUs},
        {"", kEnglishUs},
        {"xx_YY", kEnglishUs},
        {"pt_BR.UTF-8", 1046},
        {"es_ES.UTF-8", 3082},
    };
    for (const auto& [locale, id] : cases) {
        EXPECT_EQ(LanguageIdFromLocale(locale), id) << locale;
    }
}

}  // namespace
