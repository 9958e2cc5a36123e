/*
 * Runs the command-line tool through RunCtl and checks its outer frame: bad usage exits 2 with a
 * short message on standard error, and help and version go to standard output. It also checks that
 * the text and JSON versions agree with the build's version and revision. The parse tests call the
 * ctl number and hex-byte parsers directly, and every refusal there is a CCtlUsageError.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CtlRunner.h"
#include "base/BuildInfo.h"
#include "base/BuildRevision.h"
#include "cli/CCtlUsageError.h"
#include "cli/CtlParse.h"

namespace {

int CountLines(const std::string& text) {
    // Counts newline characters, so a last line without one is not counted.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(CtlFrame, BadUsageExitsWithTwoAndOneLineErrorPlusHint) {
    // Each case is a whole argument list, from no arguments at all to an option without its value
    // and a surplus word after the command.
    const std::vector<std::vector<std::string>> cases = {
        {},           {"frobnicate"},          {"--device", "floppy", "identify"},
        {"--device"}, {"identify", "--bogus"}, {"identify", "extra"},
    };
    for (const auto& args : cases) {
        const CtlRun run = RunCtl(args);
        std::string line;
        // Joins the arguments, each followed by a space, only to name the failing case in the
        // messages.
        for (const auto& a : args) line += a + " ";
        EXPECT_EQ(run.status, 2) << line;
        EXPECT_TRUE(run.out.empty()) << line;
        // Exactly two newline-ended lines: the one-line error and a hint, which must mention
        // --help.
        EXPECT_EQ(CountLines(run.err), 2) << line << "\n" << run.err;
        // rfind from position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(run.err.rfind("hxd118ctl: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    }
}

TEST(CtlFrame, AnInvalidDeviceInTheEnvironmentIsBadUsageNamingTheVariable) {
    CCtlEnvironment environment;
    environment.deviceVariable = "usb";
    const CtlRun run = RunCtl({"identify"}, environment);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("HXD118_DEVICE"), std::string::npos);
}

TEST(CtlFrame, HelpAndVersionGoToStandardOutput) {
    const CtlRun help = RunCtl({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: hxd118ctl"), std::string::npos);
    EXPECT_NE(help.out.find("--sim-state"), std::string::npos);
    EXPECT_TRUE(help.err.empty());
    EXPECT_EQ(RunCtl({"help"}).out, help.out);

    const CtlRun version = RunCtl({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version and the revision, so that a report can be tied to the source it came from.
    EXPECT_EQ(version.out.rfind(std::string("hxd118ctl ") + BuildInfo::kVersion + " (revision " +
                                    BuildRevision() + ")\n",
                                0),
              0u);
    // Guards the prefix check above, which would also pass with an empty revision.
    EXPECT_STRNE(BuildRevision(), "");

    const auto json = nlohmann::json::parse(RunCtl({"--version", "--json"}).out);
    EXPECT_EQ(json["format"], 1);
    EXPECT_EQ(json["version"], BuildInfo::kVersion);
    EXPECT_EQ(json["revision"], BuildRevision());
}

struct NumberCase {
    const char* text;
    bool ok;
    std::uint64_t value;
};

TEST(CtlParse, DecimalNumbersAreStrictAndRangeChecked) {
    // The full unsigned 32-bit range is allowed, so 4294967295 passes and 4294967296 is refused.
    const NumberCase cases[] = {
        {"0", true, 0},
        {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"1e3", false, 0},
        {"", false, 0},
        {" 1", false, 0},
        {"99999999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        if (c.ok) {
            EXPECT_EQ(ctl::ParseDecimal(c.text, "N", 0, 0xFFFFFFFF), c.value) << c.text;
        } else {
            EXPECT_THROW(ctl::ParseDecimal(c.text, "N", 0, 0xFFFFFFFF), CCtlUsageError) << c.text;
        }
    }
    // 0x400 is 1024, within the 1 << 20 (1048576) limit; a bare 0x with no digits is refused.
    EXPECT_EQ(ctl::ParseLength("0x400", "LENGTH", 0, 1 << 20), 1024u);
    EXPECT_THROW(ctl::ParseLength("0x", "LENGTH", 0, 1 << 20), CCtlUsageError);
}

TEST(CtlParse, HexBytesAcceptSpacesBetweenBytesOnly) {
    EXPECT_EQ(ctl::ParseHexBytes("12 00 0a", "CDB"), (std::vector<Byte>{0x12, 0x00, 0x0A}));
    EXPECT_EQ(ctl::ParseHexBytes("12000A", "CDB"), (std::vector<Byte>{0x12, 0x00, 0x0A}));
    // Refused: nothing, a blank alone, an odd digit count, single digits split by spaces, a 0x
    // prefix and non-hex letters.
    for (const char* bad : {"", " ", "1", "1 2", "12 0", "0x12", "zz"}) {
        EXPECT_THROW(ctl::ParseHexBytes(bad, "CDB"), CCtlUsageError) << '"' << bad << '"';
    }
}

}  // namespace
