#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CtlRunner.h"
#include "support/FastWaitClock.h"
#include "support/TestPaths.h"

// The kept traces (tests/data/traces, listed in traces.txt) are field runs turned into
// regression tests: replayed, each must lead the tool through the same commands to the same
// result as when it was recorded, and a tool that sends anything else must stop at once.
namespace {

struct KeptTrace {
    std::string name;
    std::vector<std::string> command;
};

std::filesystem::path TracesDir() {
    return TestPaths::SourceDir() / "tests" / "data" / "traces";
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::vector<KeptTrace> ListedTraces() {
    std::vector<KeptTrace> traces;
    std::ifstream list(TracesDir() / "traces.txt");
    std::string line;
    while (std::getline(list, line)) {
        if (Trim(line).empty() || Trim(line)[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string name, simulator, command;
        std::getline(fields, name, '|');
        std::getline(fields, simulator, '|');
        std::getline(fields, command);
        KeptTrace trace{Trim(name), {}};
        std::istringstream words(command);
        for (std::string word; words >> word;) {
            // Files the command reads are kept beside the traces.
            const auto kept = TracesDir() / word;
            trace.command.push_back(std::filesystem::is_regular_file(kept) ? kept.string() : word);
        }
        traces.push_back(std::move(trace));
    }
    return traces;
}

KeptTrace Listed(const std::string& name) {
    for (auto& trace : ListedTraces()) {
        if (trace.name == name) {
            return trace;
        }
    }
    ADD_FAILURE() << name << " is not in traces.txt";
    return {};
}

std::filesystem::path TraceFile(const std::string& name) {
    return TracesDir() / (name + ".trace");
}

nlohmann::json RecordedResult(const std::string& name) {
    std::ifstream in(TracesDir() / (name + ".json"));
    return nlohmann::json::parse(in);
}

// What a result says apart from the file names the command was given, which name the files
// where they lay when it was recorded.
nlohmann::json WithoutFileNames(nlohmann::json result) {
    result.erase("file");
    return result;
}

CtlRun Replay(const std::string& name, const std::vector<std::string>& command) {
    std::vector<std::string> args = {"--device", "replay:" + TraceFile(name).string(), "--json"};
    args.insert(args.end(), command.begin(), command.end());
    // Answers come at once; the tool's own waits need not take their real time either.
    FastWaitClock clock;
    // The recordings ran with the administrator's key; so does their replay.
    TestPaths::ScopedTempDir keyFolder;
    CCtlEnvironment environment = WithKeyFile(keyFolder.Path());
    environment.waitClock = &clock;
    return RunCtl(args, environment);
}

TEST(CtlKeptTraces, EachReplaysToTheRecordedResult) {
    const auto traces = ListedTraces();
    ASSERT_GE(traces.size(), 3u);
    for (const auto& trace : traces) {
        SCOPED_TRACE(trace.name);
        const nlohmann::json recorded = RecordedResult(trace.name);
        const CtlRun run = Replay(trace.name, trace.command);
        EXPECT_EQ(run.status, recorded.contains("error") ? 1 : 0) << run.err;
        EXPECT_EQ(run.err.find("replay:"), std::string::npos) << run.err;
        EXPECT_EQ(WithoutFileNames(run.Json()), WithoutFileNames(recorded)) << run.out;
    }
}

TEST(CtlKeptTraces, TheFailureKeepsItsSenseData) {
    const nlohmann::json recorded = RecordedResult("counters-hardware-error");
    ASSERT_TRUE(recorded.contains("error"));
    EXPECT_EQ(recorded["error"]["sense_key"], 4);
    const CtlRun run = Replay("counters-hardware-error", Listed("counters-hardware-error").command);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.Json()["error"], recorded["error"]);
}

// A tool that sends another command than the trace holds stops there, and says where.
TEST(CtlKeptTraces, AToolThatSendsSomethingElseStopsAtTheFirstDifference) {
    TestPaths::ScopedTempDir folder;
    // The same firmware file with one byte changed: the same commands, other data.
    const auto firmware = Listed("firmware-load").command.back();
    std::ifstream in(firmware, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto record = text.find("\nS3");
    ASSERT_NE(record, std::string::npos);
    // The first data byte of the first data record, and the record's checksum with it.
    const std::size_t data = record + 1 + 2 + 2 + 8;
    const auto bump = [&](std::size_t at, int by) {
        const int value = (std::stoi(text.substr(at, 2), nullptr, 16) + by + 256) % 256;
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", value);
        text.replace(at, 2, hex);
    };
    bump(data, 1);
    bump(text.find('\n', record + 1) - 2, -1);
    const auto changed = folder.Path() / "changed.mot";
    std::ofstream(changed, std::ios::binary) << text;

    struct Case {
        std::string trace;
        std::vector<std::string> command;
        std::string sent;
    };
    const std::vector<Case> cases = {
        {"adjust-feed-sensor", {"adjust", "connect-check"}, " but the tool sent "},
        // identify takes a failed read for a value it could not get: the run fails all the same.
        {"adjust-feed-sensor", {"identify"}, " but the tool sent in 28008C"},
        {"firmware-load",
         {"firmware", "load", "--yes", changed.string()},
         " with different data: byte 0 "},
        {"counters-hardware-error", {"sensors"}, " but the tool sent in FF0052"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trace);
        const CtlRun run = Replay(c.trace, c.command);
        EXPECT_EQ(run.status, 1);
        // The message is the run's error, whatever the command said before it.
        const std::string message = run.Json()["error"]["message"];
        EXPECT_EQ(message.find("replay: line "), 0u) << message;
        EXPECT_NE(message.find(" of " + TraceFile(c.trace).string() + " expected "),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(c.sent), std::string::npos) << message;
        EXPECT_NE(run.err.find(message + "\n"), std::string::npos) << run.err;
    }
}

}  // namespace
