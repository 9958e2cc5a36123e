/*
 * Drives hxd118ctl's sim subcommands, which change a simulated scanner's state folder between
 * runs, and checks their effect through later ctl runs such as scan, status, sensors and identify.
 * Some tests also open a CSimScanner on the same state folder and take its lock, standing for
 * another program that holds the scanner, and then send it raw commands to show that what the
 * operator did reaches it at its next command. Exit status 2 is the usage error for a bad word or
 * value, and 1 is a run that fails or is refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "CtlRunner.h"
#include "sim/CSimEngine.h"
#include "sim/CSimManualClock.h"
#include "sim/CSimScanner.h"

// hxd118ctl sim: the simulated scanner's operator, acting on its state folder between runs.

TEST(CtlSim, PaperPutOnTheTrayIsThereForTheNextRunAndEachSheetIsUsedOnce) {
    CtlSimScanner scanner;
    const auto out = scanner.Folder() / "page.bmp";
    const std::vector<std::string> scan = {"scan", "--dpi", "300",       "--length",
                                           "200",  "--out", out.string()};
    // Before any sim paper command the tray is empty, so the scan fails with status 1.
    EXPECT_EQ(scanner.Run(scan).status, 1) << "no paper yet";

    const CtlRun paper = scanner.Run({"--json", "sim", "paper", "1"});
    ASSERT_EQ(paper.status, 0) << paper.err;
    EXPECT_EQ(paper.Json()["paper_on_tray"], true);

    const CtlRun first = scanner.Run(scan);
    EXPECT_EQ(first.status, 0) << first.err;
    // The first scan took the only sheet, so the same scan now finds the feeder empty.
    const CtlRun second = scanner.Run(scan);
    EXPECT_EQ(second.status, 1) << "the one sheet was used";
    EXPECT_NE(second.err.find("No page was found in the feeder."), std::string::npos) << second.err;
}

TEST(CtlSim, CoverAndKeysShowInTheSensorState) {
    CtlSimScanner scanner;
    ASSERT_EQ(scanner.Run({"sim", "cover", "open"}).status, 0);
    ASSERT_EQ(scanner.Run({"sim", "key", "stop"}).status, 0);
    // With the cover open and the stop key down, bits 26 and 31 must both appear among the
    // reported set bits.
    const CtlRun sensors = scanner.Run({"--device", "sim", "--json", "sensors"});
    ASSERT_EQ(sensors.status, 0) << sensors.err;
    const auto bits = sensors.Json()["set_bits"];
    EXPECT_NE(std::find(bits.begin(), bits.end(), 26), bits.end());
    EXPECT_NE(std::find(bits.begin(), bits.end(), 31), bits.end());

    ASSERT_EQ(scanner.Run({"sim", "cover", "close"}).status, 0);
    ASSERT_EQ(scanner.Run({"sim", "key", "stop", "--release"}).status, 0);
    const CtlRun status = scanner.Run({"--json", "sim", "status"});
    EXPECT_EQ(status.Json()["cover_open"], false);
    // After closing the cover and releasing the key the whole sensor state is 0, so none of the
    // earlier steps leaves a bit behind.
    EXPECT_EQ(status.Json()["sensor_state"], 0);
}

// The sheets fed are the test chart until the operator chooses blank paper; status says
// which, and how many sheets lie on the tray.
TEST(CtlSim, ChartChoiceAndSheetCountShowInTheStatus) {
    CtlSimScanner scanner;
    ASSERT_EQ(scanner.Run({"sim", "paper", "3"}).status, 0);
    CtlRun status = scanner.Run({"--json", "sim", "status"});
    EXPECT_EQ(status.Json()["sheets_on_tray"], 3);
    EXPECT_EQ(status.Json()["blank_sheets"], false);

    const CtlRun blank = scanner.Run({"sim", "chart", "blank"});
    ASSERT_EQ(blank.status, 0) << blank.err;
    EXPECT_NE(blank.out.find("Sheets: blank paper"), std::string::npos) << blank.out;
    status = scanner.Run({"--json", "sim", "status"});
    EXPECT_EQ(status.Json()["blank_sheets"], true);

    ASSERT_EQ(scanner.Run({"sim", "chart", "test"}).status, 0);
    EXPECT_EQ(scanner.Run({"--json", "sim", "status"}).Json()["blank_sheets"], false);
    ASSERT_EQ(scanner.Run({"sim", "paper", "--stack"}).status, 0);
    // A stack is reported as -1 sheets on the tray rather than as a count.
    EXPECT_EQ(scanner.Run({"--json", "sim", "status"}).Json()["sheets_on_tray"], -1);
    // An unknown chart word is a usage error, status 2, not a run failure.
    EXPECT_EQ(scanner.Run({"sim", "chart", "glossy"}).status, 2);
}

// The desktop tool holds the simulated scanner for its whole session; what the operator does
// meanwhile with hxd118ctl sim must reach it at its next command.
TEST(CtlSim, PaperPutOnTheTrayReachesAScannerThatAnotherProgramHolds) {
    CtlSimScanner scanner;
    // The state folder is opened directly and locked, so every later sim command must work while
    // another program holds the scanner.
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
        // Only data[0] and data[1] are used, placed in bits 31 to 24 and 23 to 16, so the low half
        // is always zero; for example bytes 0x00 and 0x10 give 0x00100000.
        return (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16);
    };
    ASSERT_EQ(sensorState() & CSimEngine::kBitPaperOnTray, 0u);
    ASSERT_EQ(scanner.Run({"sim", "paper", "2"}).status, 0);
    EXPECT_NE(sensorState() & CSimEngine::kBitPaperOnTray, 0u);
    // Zero sheets empties the tray, and the flag clears at the held scanner's next command.
    ASSERT_EQ(scanner.Run({"sim", "paper", "0"}).status, 0);
    EXPECT_EQ(sensorState() & CSimEngine::kBitPaperOnTray, 0u);
}

TEST(CtlSim, BadWordsAreUsageErrors) {
    CtlSimScanner scanner;
    EXPECT_EQ(scanner.Run({"sim", "cover", "ajar"}).status, 2);
    EXPECT_EQ(scanner.Run({"sim", "key", "reset"}).status, 2);
    EXPECT_EQ(scanner.Run({"sim", "paper", "many"}).status, 2);
    EXPECT_EQ(scanner.Run({"sim", "press", "reset"}).status, 2);
    // A zero hold time and a non-numeric bounce count are both rejected as usage errors.
    EXPECT_EQ(scanner.Run({"sim", "press", "stop", "--hold", "0"}).status, 2);
    EXPECT_EQ(scanner.Run({"sim", "press", "stop", "--bounce", "x"}).status, 2);
    EXPECT_EQ(scanner.Run({"sim", "registration-sensor", "wave"}).status, 2);
}

TEST(CtlSim, TheRegistrationSensorAndASheetFedByHandShowInTheSensorsAndStatus) {
    CtlSimScanner scanner;
    ASSERT_EQ(scanner.Run({"sim", "registration-sensor", "cover"}).status, 0);
    ASSERT_EQ(scanner.Run({"sim", "feed-by-hand"}).status, 0);
    ASSERT_EQ(scanner.Run({"sim", "exit-sensor", "cover"}).status, 0);
    const CtlRun status = scanner.Run({"--json", "sim", "status"});
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.Json()["registration_sensor_covered"], true);
    EXPECT_EQ(status.Json()["sheet_at_entry"], true);
    EXPECT_EQ(status.Json()["exit_sensor_covered"], true);
    const CtlRun sensors = scanner.Run({"--device", "sim", "--json", "sensors"});
    ASSERT_EQ(sensors.status, 0) << sensors.err;
    const auto bits = sensors.Json()["set_bits"];
    // Covering the registration sensor, feeding a sheet by hand and covering the exit sensor must
    // leave bits 1 and 8 among the set bits.
    EXPECT_NE(std::find(bits.begin(), bits.end(), 1), bits.end());
    EXPECT_NE(std::find(bits.begin(), bits.end(), 8), bits.end());

    ASSERT_EQ(scanner.Run({"sim", "registration-sensor", "uncover"}).status, 0);
    ASSERT_EQ(scanner.Run({"sim", "feed-by-hand", "--withdraw"}).status, 0);
    ASSERT_EQ(scanner.Run({"sim", "exit-sensor", "uncover"}).status, 0);
    // Undoing all three steps brings the sensor state back to 0.
    EXPECT_EQ(scanner.Run({"--json", "sim", "status"}).Json()["sensor_state"], 0);
}

// The press is timed on the clock of the scanner that the tool holds, not on hxd118ctl's:
// it starts at the held scanner's next command and lasts the hold on its clock, however
// long hxd118ctl took or how much real time passed.
TEST(CtlSim, APressWithAHoldTimeReachesAScannerThatAnotherProgramHolds) {
    CtlSimScanner scanner;
    // The held scanner runs on a manual clock, so the press is timed only by Advance calls and not
    // by real time.
    auto clock = std::make_shared<CSimManualClock>();
    SimOptions options;
    options.clock = clock;
    CSimScanner held(scanner.Folder() / "state", {}, options);
    ASSERT_TRUE(held.TryLock());
    const auto startKey = [&held] {
        const std::vector<Byte> cdb = {0xFF, 0, 0x52, 0, 0, 0, 0, 0, 4, 0};
        std::vector<Byte> data(4);
        SimExchange exchange;
        exchange.cdb = cdb;
        exchange.direction = SimDirection::In;
        exchange.dataIn = data;
        EXPECT_TRUE(held.Execute(exchange).good);
        // The start key is read as bit 0x40 of the first data byte.
        return (data[0] & 0x40) != 0;
    };
    // Moving the clock 42 s first shows that the press schedule counts from the held scanner's
    // next command, not from the clock's zero.
    clock->Advance(std::chrono::seconds(42));
    ASSERT_FALSE(startKey());
    const CtlRun press = scanner.Run({"sim", "press", "start", "--hold", "700", "--bounce", "2"});
    ASSERT_EQ(press.status, 0) << press.err;
    EXPECT_NE(press.out.find("700 ms"), std::string::npos) << press.out;

    // Two bounces of 5 ms on, 5 ms off, then 700 ms held.
    struct Sample {
        long long atMs;
        bool down;
    };
    // With bounce 2 the key is on at 0, off at 5, on at 10, off at 15, and then down from 20 for
    // the 700 ms hold, so 719 still reads down and 720 = 20 + 700 reads up.
    const Sample samples[] = {{0, true},   {5, false},  {10, true},   {15, false},  {20, true},
                              {400, true}, {719, true}, {720, false}, {5000, false}};
    long long now = 0;
    for (const Sample& sample : samples) {
        // The samples hold absolute times, so the clock moves by the difference from the previous
        // one; from 400 to 719 it advances 319 ms.
        clock->Advance(std::chrono::milliseconds(sample.atMs - now));
        now = sample.atMs;
        EXPECT_EQ(startKey(), sample.down) << sample.atMs << " ms after the next command";
    }
}

// The line's next unit: a new serial number for the next run, distinct draws, and a tool
// that holds the scanner meanwhile hears it go and come back as the new unit.
TEST(CtlSim, SwapPutsTheNextUnitOnTheBusForTheNextRunAndForAHolder) {
    CtlSimScanner scanner;
    const CtlRun first = scanner.Run({"--device", "sim", "--json", "identify"});
    ASSERT_EQ(first.status, 0) << first.err;

    CSimScanner held(scanner.Folder() / "state");
    ASSERT_TRUE(held.TryLock());
    // Seed 123 gives serial SIM00123, and previous_serial must match what the first identify
    // reported.
    const CtlRun swap = scanner.Run({"--json", "sim", "swap", "--seed", "123"});
    ASSERT_EQ(swap.status, 0) << swap.err;
    EXPECT_EQ(swap.Json()["serial"], "SIM00123");
    EXPECT_EQ(swap.Json()["previous_serial"], first.Json()["serial"]);
    EXPECT_EQ(swap.Json()["came_back"], false);

    const std::vector<Byte> cdb = {0, 0, 0, 0, 0, 0};
    SimExchange ready;
    ready.cdb = cdb;
    // Any command to the held scanner after the swap must report it gone from the bus.
    EXPECT_FALSE(held.Execute(ready).connected) << "the holder's scanner left the bus";
    // The lock is released so that the next ctl run can reach the swapped unit.
    held.Unlock();

    const CtlRun second = scanner.Run({"--device", "sim", "--json", "identify"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.Json()["serial"], "SIM00123");

    // Without a seed the serial is drawn, so it only has to be 8 characters long and differ from
    // SIM00123.
    const CtlRun drawn = scanner.Run({"--json", "sim", "swap"});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    const std::string serial = drawn.Json()["serial"];
    EXPECT_EQ(serial.size(), 8u);
    EXPECT_NE(serial, "SIM00123");
    // A non-numeric seed is a usage error.
    EXPECT_EQ(scanner.Run({"sim", "swap", "--seed", "many"}).status, 2);
}
