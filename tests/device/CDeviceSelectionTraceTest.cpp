/*
 * Checks the tracing option of CDeviceSelection::Create. When a trace file is given, both
 * transports are wrapped in CTracingTransport and write into one file. Its first line is a header
 * naming the program, and each later line is a record tagged with its transport. A trace file that
 * cannot be created makes Create fail before the simulator's state folder exists.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "device/CTraceLine.h"
#include "device/CTracingTransport.h"
#include "devicechoice/CDeviceSelection.h"
#include "support/TestPaths.h"

namespace {

TEST(CDeviceSelectionTrace, BothTransportsWriteToOneTrace) {
    TestPaths::ScopedTempDir folder;
    CDeviceSelection::Options options;
    options.kind = CDeviceSelection::Kind::Sim;
    options.simState = folder.Path() / "state";
    options.traceFile = folder.Path() / "sim.trace";
    options.traceProgram = "hxd118tool";
    {
        auto transports = CDeviceSelection::Create(options);
        ASSERT_TRUE(transports.trace);
        EXPECT_NE(dynamic_cast<CTracingTransport*>(transports.stillImage.get()), nullptr);
        EXPECT_NE(dynamic_cast<CTracingTransport*>(transports.aspi.get()), nullptr);
        transports.stillImage->Rescan();
        transports.aspi->Rescan();
    }
    std::ifstream in(options.traceFile);
    std::string line;
    std::getline(in, line);
    const CTraceHeader header = CTraceLine::DecodeHeader(line);
    EXPECT_EQ(header.program, "hxd118tool");
    std::vector<std::string> transports;
    while (std::getline(in, line)) transports.push_back(CTraceLine::Decode(line).transport);
    // One record per Rescan, in the order the calls were made.
    EXPECT_EQ(transports, (std::vector<std::string>{"sti", "aspi"}));
}

TEST(CDeviceSelectionTrace, ABadTraceFileFailsBeforeTheSimulatorIsMade) {
    TestPaths::ScopedTempDir folder;
    CDeviceSelection::Options options;
    options.kind = CDeviceSelection::Kind::Sim;
    options.simState = folder.Path() / "state";
    // None of the parent folders exist, so the file cannot be created.
    options.traceFile = folder.Path() / "no" / "such" / "folder.trace";
    EXPECT_THROW(CDeviceSelection::Create(options), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(options.simState));
}

}  // namespace
