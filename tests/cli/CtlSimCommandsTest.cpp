#include <gtest/gtest.h>

#include <algorithm>

#include "CtlRunner.h"
#include "sim/CSimEngine.h"
#include "sim/CSimScanner.h"

// hxd118ctl sim: the simulated scanner's operator, acting on its state folder between runs.

TEST(CtlSim, PaperPutOnTheTrayIsThereForTheNextRunAndEachSheetIsUsedOnce) {
    CtlSimScanner scanner;
    const auto out = scanner.Folder() / "page.bmp";
    const std::vector<std::string> scan = {"scan", "--dpi", "300",       "--length",
                                           "200",  "--out", out.string()};
    EXPECT_EQ(scanner.Run(scan).status, 1) << "no paper yet";

    const CtlRun paper = scanner.Run({"--json", "sim", "paper", "1"});
    ASSERT_EQ(paper.status, 0) << paper.err;
    EXPECT_EQ(paper.Json()["paper_on_tray"], true);

    const CtlRun first = scanner.Run(scan);
    EXPECT_EQ(first.status, 0) << first.err;
    const CtlRun second = scanner.Run(scan);
    EXPECT_EQ(second.status, 1) << "the one sheet was used";
    EXPECT_NE(second.err.find("No page was found in the feeder."), std::string::npos) << second.err;
}

TEST(CtlSim, CoverAndKeysShowInTheSensorState) {
    CtlSimScanner scanner;
    ASSERT_EQ(scanner.Run({"sim", "cover", "open"}).status, 0);
    ASSERT_EQ(scanner.Run({"sim", "key", "stop"}).status, 0);
    const CtlRun sensors = scanner.Run({"--device", "sim", "--json", "sensors"});
    ASSERT_EQ(sensors.status, 0) << sensors.err;
    const auto bits = sensors.Json()["set_bits"];
    EXPECT_NE(std::find(bits.begin(), bits.end(), 26), bits.end());
    EXPECT_NE(std::find(bits.begin(), bits.end(), 31), bits.end());

    ASSERT_EQ(scanner.Run({"sim", "cover", "close"}).status, 0);
    ASSERT_EQ(scanner.Run({"sim", "key", "stop", "--release"}).status, 0);
    const CtlRun status = scanner.Run({"--json", "sim", "status"});
    EXPECT_EQ(status.Json()["cover_open"], false);
    EXPECT_EQ(status.Json()["sensor_state"], 0);
}

// The desktop tool holds the simulated scanner for its whole session; what the operator does
// meanwhile with hxd118ctl sim must reach it at its next command.
TEST(CtlSim, PaperPutOnTheTrayReachesAScannerThatAnotherProgramHolds) {
    CtlSimScanner scanner;
    CSimScanner held(scanner.Folder() / "state");
    ASSERT_TRUE(held.TryLock());
    const auto sensorState = [&held] {
        const std::vector<Byte> cdb = {0xFF, 0, 0x52, 0, 0, 0, 0, 0, 4, 0};
        std::vector<Byte> data(4);
        SimExchange exchange;
        exchange.cdb = cdb;
        exchange.direction = SimDirection::In;
        exchange.dataIn = data;
        EXPECT_TRUE(held.Execute(exchange).good);
        return (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16);
    };
    ASSERT_EQ(sensorState() & CSimEngine::kBitPaperOnTray, 0u);
    ASSERT_EQ(scanner.Run({"sim", "paper", "2"}).status, 0);
    EXPECT_NE(sensorState() & CSimEngine::kBitPaperOnTray, 0u);
    ASSERT_EQ(scanner.Run({"sim", "paper", "0"}).status, 0);
    EXPECT_EQ(sensorState() & CSimEngine::kBitPaperOnTray, 0u);
}

TEST(CtlSim, BadWordsAreUsageErrors) {
    CtlSimScanner scanner;
    EXPECT_EQ(scanner.Run({"sim", "cover", "ajar"}).status, 2);
    EXPECT_EQ(scanner.Run({"sim", "key", "reset"}).status, 2);
    EXPECT_EQ(scanner.Run({"sim", "paper", "many"}).status, 2);
}
