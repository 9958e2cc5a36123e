#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CUmockdevScannerBed.h"
#include "cli/CtlRunner.h"
#include "sim/CSimScanner.h"
#include "support/FastWaitClock.h"

// Traces recorded through the real USB path (libusb, usbdevfs, the udev monitor for the wait
// after a reset) play back to the same results, and stop a tool that sends anything else.
namespace {

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class UmockdevReplay : public testing::Test {
protected:
    // One hxd118ctl run on the testbed's scanner, traced.
    CtlRun Record(const std::string& name, std::vector<std::string> command) {
        command.insert(command.begin(),
                       {"--device", "sti", "--trace", Trace(name).string(), "--json"});
        return RunCtl(command, WithKeyFile(out.Path()));
    }
    // The same command line on the trace instead of the scanner.
    CtlRun Replay(const std::string& name, std::vector<std::string> command) {
        command.insert(command.begin(), {"--device", "replay:" + Trace(name).string(), "--json"});
        FastWaitClock clock;
        CCtlEnvironment environment = WithKeyFile(out.Path());
        environment.waitClock = &clock;
        return RunCtl(command, environment);
    }
    std::filesystem::path Trace(const std::string& name) const {
        return out.Path() / (name + ".trace");
    }

    CUmockdevScannerBed bed;
    TestPaths::ScopedTempDir out;
};

TEST_F(UmockdevReplay, ATraceOfTheUsbPathReplaysToTheSameResults) {
    const auto page = (out.Path() / "page.bmp").string();
    bed.Scanner().SetPaperOnTray(true);
    const struct {
        const char* name;
        std::vector<std::string> command;
    } runs[] = {
        {"identify", {"identify"}},
        {"serial-set", {"serial", "set", "UMD-REPLAY"}},
        {"scan", {"scan", "--dpi", "300", "--out", page}},
        {"reset", {"reset"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const CtlRun recorded = Record(run.name, run.command);
        ASSERT_EQ(recorded.status, 0) << recorded.err;
        const std::string recordedPage = ReadAll(page);
        std::filesystem::remove(page);

        const CtlRun replayed = Replay(run.name, run.command);
        EXPECT_EQ(replayed.status, 0) << replayed.err;
        EXPECT_EQ(replayed.Json(), recorded.Json());
        EXPECT_TRUE(ReadAll(page) == recordedPage) << "the page written is the same, byte for byte";
        std::filesystem::remove(page);
    }
}

TEST_F(UmockdevReplay, AReplayWhoseToolSendsSomethingElseStops) {
    ASSERT_EQ(Record("serial-set", {"serial", "set", "UMD-REPLAY"}).status, 0);

    const CtlRun other = Replay("serial-set", {"serial", "set", "UMD-OTHER1"});
    EXPECT_EQ(other.status, 1);
    const std::string message = other.Json()["error"]["message"];
    EXPECT_EQ(message.rfind("replay: line ", 0), 0u) << message;
    EXPECT_NE(message.find(" of " + Trace("serial-set").string() + " expected out "),
              std::string::npos)
        << message;
    EXPECT_NE(message.find(" but the tool sent out "), std::string::npos) << message;
    EXPECT_NE(message.find("with different data"), std::string::npos) << message;
    EXPECT_NE(other.err.find(message), std::string::npos) << other.err;

    // Reading the serial number is where the recorded run began; it stops short of the write.
    const CtlRun reading = Replay("serial-set", {"serial"});
    EXPECT_EQ(reading.status, 1);
    EXPECT_EQ(reading.Json()["error"]["message"].get<std::string>().rfind(
                  "replay: the tool stopped before line ", 0),
              0u)
        << reading.out;
}

}  // namespace
