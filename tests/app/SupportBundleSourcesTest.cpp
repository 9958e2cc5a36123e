#include "app/SupportBundleSources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "base/CLogWriter.h"
#include "platform/LastTrace.h"
#include "support/TestPaths.h"

namespace {

// The desktop tool's bundle reads the log the tool writes now, else the one a run left in the
// user's temporary folder, the profile where the tool keeps it and the trace recorded last.
TEST(DesktopSupportBundleSources, NameTheFilesTheToolUses) {
    TestPaths::ScopedTempDir folder;
    ::setenv("XDG_CONFIG_HOME", (folder.Path() / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (folder.Path() / "state").c_str(), 1);
    ::setenv("TMPDIR", (folder.Path() / "tmp").c_str(), 1);
    RememberLastTrace(folder.Path() / "t.jsonl");

    CSupportBundle::Sources sources = DesktopSupportBundleSources(true);
    EXPECT_EQ(sources.program, "hxd118tool");
    EXPECT_TRUE(sources.simulated);
    EXPECT_EQ(sources.profile,
              folder.Path() / "config" / "Norvel" / "Corvid-ServiceTool" / "HXD118 Tool.ini");
    EXPECT_EQ(sources.logFile, folder.Path() / "tmp" / "CorvidTool.log");
    EXPECT_EQ(sources.lastTrace, folder.Path() / "t.jsonl");

    CLogWriter::Instance().SetPath(folder.Path() / "elsewhere.log");
    sources = DesktopSupportBundleSources(false);
    CLogWriter::Instance().SetPath({});
    EXPECT_EQ(sources.logFile, folder.Path() / "elsewhere.log");

    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "TMPDIR"}) {
        ::unsetenv(name);
    }
}

TEST(ProposedSupportBundleName, CarriesTheDateAndTime) {
    const std::string name = ProposedSupportBundleName(1'800'000'000);
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(hxd118-support-\d{8}-\d{6}\.tar\.gz)")))
        << name;
}

}  // namespace
