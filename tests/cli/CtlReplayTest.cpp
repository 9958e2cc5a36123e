/*
 * Checks that a replay device is refused before any command runs. A name without a trace file is
 * bad usage (exit 2). A trace that is missing, or a file that is not a trace, is an error (exit 1)
 * that names the file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "cli/CtlRunner.h"
#include "support/TestPaths.h"

namespace {

bool Says(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(CtlReplay, ANameWithoutATraceIsBadUsage) {
    // Neither spelling carries a file name; each is tried through --device and through the
    // environment's device variable, and both routes must refuse it.
    for (const std::string device : {"replay:", "replay"}) {
        SCOPED_TRACE(device);
        const CtlRun run = RunCtl({"--device", device, "identify"});
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(Says(run.err, "expected sim, sti, aspi or replay:FILE")) << run.err;
        CCtlEnvironment environment;
        environment.deviceVariable = device;
        EXPECT_EQ(RunCtl({"identify"}, environment).status, 2);
    }
}

TEST(CtlReplay, AnUnusableTraceIsAnErrorBeforeAnythingRuns) {
    TestPaths::ScopedTempDir folder;
    // A JSON file that is not a trace, tried beside one that does not exist.
    std::ofstream(folder.Path() / "notes.txt") << "{\"format\": 1}\n";
    for (const auto& file : {folder.Path() / "missing.trace", folder.Path() / "notes.txt"}) {
        SCOPED_TRACE(file.string());
        const CtlRun run = RunCtl({"--device", "replay:" + file.string(), "--json", "identify"});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Says(run.err, "replay: ")) << run.err;
        EXPECT_TRUE(Says(run.err, file.string())) << run.err;
        // With --json the same message, path included, is also in the JSON error object on
        // standard output.
        EXPECT_TRUE(Says(run.Json()["error"]["message"].get<std::string>(), file.string()));
    }
}

}  // namespace
