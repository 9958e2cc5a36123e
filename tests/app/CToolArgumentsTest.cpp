/*
 * Tests CToolArguments::Parse, which takes the tool's own options (help, version, trace file,
 * device) from a command line. All other words go to rest in their original order for Qt. Bad
 * usage throws CToolUsageError, and the exact message is checked. The help and version texts are
 * checked against the option table, an 80-column line limit and the build info.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CToolArguments.h"
#include "app/CToolUsageError.h"
#include "base/BuildInfo.h"
#include "base/BuildRevision.h"

namespace {

using Words = std::vector<std::string>;

// One accepted command line and the fields Parse should fill from it.
struct GoodLine {
    Words line;
    bool help;
    bool version;
    std::string trace;
    std::string device;
    Words rest;
};

// Both "--opt value" and "--opt=value" forms are accepted, and -h means the same as --help. Words
// Parse does not own, such as -platform offscreen, are kept in rest.
TEST(CToolArgumentsTest, ReadsItsOwnOptionsAndHandsQtItsOwn) {
    const GoodLine cases[] = {
        {{}, false, false, "", "", {}},
        {{"--help"}, true, false, "", "", {}},
        {{"-h"}, true, false, "", "", {}},
        {{"--version"}, false, true, "", "", {}},
        {{"--trace", "run.jsonl"}, false, false, "run.jsonl", "", {}},
        {{"--trace=run.jsonl"}, false, false, "run.jsonl", "", {}},
        {{"--device", "sim"}, false, false, "", "sim", {}},
        {{"--device=aspi"}, false, false, "", "aspi", {}},
        {{"--device", "replay:field.jsonl"}, false, false, "", "replay:field.jsonl", {}},
        // Qt's options, with and without a value, keep their order around ours.
        {{"-platform", "offscreen", "--device", "sti", "-reverse"},
         false,
         false,
         "",
         "sti",
         {"-platform", "offscreen", "-reverse"}},
        {{"-style", "fusion", "-reverse", "--trace", "t"},
         false,
         false,
         "t",
         "",
         {"-style", "fusion", "-reverse"}},
        // A value that starts with a dash belongs to --trace, not to Qt.
        {{"--trace", "-odd-name"}, false, false, "-odd-name", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.line));
        const CToolArguments parsed = CToolArguments::Parse(c.line);
        EXPECT_EQ(parsed.help, c.help);
        EXPECT_EQ(parsed.version, c.version);
        EXPECT_EQ(parsed.traceFile, c.trace);
        EXPECT_EQ(parsed.device, c.device);
        EXPECT_EQ(parsed.rest, c.rest);
    }
}

// A missing value, an empty value after =, an unknown device, replay: with no file, an unknown
// option and a bare word each give their own message.
TEST(CToolArgumentsTest, RefusesBadUsageWithAReadableReason) {
    const std::pair<Words, std::string> cases[] = {
        {{"--trace"}, "option --trace needs a value"},
        {{"--trace="}, "--trace needs a file name"},
        {{"--device"}, "option --device needs a value"},
        {{"--device", "scanner"},
         "unknown device 'scanner' (expected sim, sti, aspi or replay:FILE)"},
        {{"--device", "replay:"}, "--device replay: needs a trace file (replay:FILE)"},
        {{"--trase", "x"}, "unknown option '--trase'"},
        {{"picture.bmp"}, "unexpected argument 'picture.bmp'"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(testing::PrintToString(line));
        try {
            // Parse must throw; reaching ADD_FAILURE means it accepted the line.
            CToolArguments::Parse(line);
            ADD_FAILURE() << "accepted";
        } catch (const CToolUsageError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

// The help must start with the usage line and mention every entry of Options() and the four main
// option forms.
TEST(CToolArgumentsTest, HelpNamesEveryOptionAndVersionTheRevision) {
    const std::string help = CToolArguments::HelpText();
    EXPECT_EQ(help.rfind("Usage: hxd118tool [OPTIONS]", 0), 0u);
    for (const auto& option : CToolArguments::Options()) {
        EXPECT_NE(help.find(option.usage), std::string::npos) << option.usage;
    }
    for (const std::string line : {"--device NAME", "--trace FILE", "--help", "--version"}) {
        EXPECT_NE(help.find(line), std::string::npos) << line;
    }
    // Every line fits a terminal of 80 columns.
    std::size_t start = 0;
    // Each line is measured from start to the next newline.
    while (start < help.size()) {
        const std::size_t end = help.find('\n', start);
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
        start = end + 1;
    }
    EXPECT_EQ(CToolArguments::VersionText(), std::string("hxd118tool ") + BuildInfo::kVersion +
                                                 " (revision " + BuildRevision() + ")\n" +
                                                 BuildInfo::kCopyright + "\n");
}

}  // namespace
