/*
 * Tests the A/D converter monitor. A CADConMonitor is built on the fixture's scanner and profile,
 * then fed samples or ticked, and the tests check its hexadecimal channel texts, the double-feed
 * adjust commands it sends and the average count it saves. Each averaging case uses a fresh
 * monitor, so no samples carry over from one case to the next.
 */
#include "service/CADConMonitor.h"

#include "service/ServiceLogicFixture.h"

namespace {

// Builds one sample with kChannels entries and sets only channel 0, so every other channel must
// read "00h".
CMsgBuffer Sample(Byte channel0) {
    CMsgBuffer sample(CADConMonitor::kChannels);
    sample[0] = channel0;
    return sample;
}

TEST_F(ServiceLogicTest, AdMonitorAveragesTheNewestSamplesRoundingHalvesUp) {
    Start();
    CADConMonitor monitor(Scanner(), profile);
    monitor.Open();
    // With the fixture's profile, an opened monitor averages over one sample.
    EXPECT_EQ(monitor.AverageCount(), 1);
    struct Case {
        int count;
        std::vector<Byte> samples;
        const char* shown;
    };
    // In the last case only the newest three samples, 9, 9 and 0Ah, count: (28 + 1) / 3 = 9, so
    // the leading zeros have dropped out.
    const std::vector<Case> cases = {
        {1, {0x10, 0x20, 0x05}, "05h"},                    // count 1: exactly the last sample
        {4, {0x10, 0x10, 0x11, 0x11}, "11h"},              // (66 + 2) / 4 = 17
        {2, {0xFF, 0x00, 0x01, 0x02}, "02h"},              // (1 + 2 + 1) / 2 = 2: halves go up
        {30, {0x40}, "40h"},                               // the first sample shows at once
        {3, {0x00, 0x00, 0x00, 0x09, 0x09, 0x0A}, "09h"},  // older samples drop out
    };
    for (const Case& c : cases) {
        CADConMonitor fresh(Scanner(), profile);
        fresh.SetAverageCount(c.count);
        for (Byte b : c.samples) fresh.AddSample(Sample(b));
        EXPECT_EQ(fresh.ChannelText(0), c.shown) << "count " << c.count;
        EXPECT_EQ(fresh.ChannelText(1), "00h");
    }
}

TEST_F(ServiceLogicTest, AdMonitorTickShowsTheScannersChannels) {
    // The sixteen adChannels values feed one Tick, and channel 15's value of 10 shows as "0Ah";
    // channel 0 is only checked for being shown.
    Start(R"({"adChannels": [128, 128, 0, 0, 127, 60, 82, 145, 16, 32, 48, 64, 80, 96, 112, 10]})");
    CADConMonitor monitor(Scanner(), profile);
    monitor.Open();
    ASSERT_TRUE(monitor.Tick());
    EXPECT_EQ(monitor.ChannelText(15), "0Ah");
    EXPECT_FALSE(monitor.ChannelText(0).empty());
}

TEST_F(ServiceLogicTest, AdMonitorSwitchesDoubleFeedAdjustOffOnCloseOnlyWhenOn) {
    Start();
    auto modeSends = [&] {
        std::vector<int> modes;
        for (const auto& entry : Sent()) {
            // Collects the first data byte of each sent command whose bytes 0 and 2 are FFh and
            // C9h, which is the mode value the monitor sends.
            if (entry.cdb[0] == 0xFF && entry.cdb[2] == 0xC9) modes.push_back(entry.dataOut.at(0));
        }
        return modes;
    };
    {
        CADConMonitor monitor(Scanner(), profile);
        monitor.Open();
        // Sent() drains the log, so only what Close sends is left for modeSends to see.
        Sent();
        monitor.Close();
        EXPECT_TRUE(modeSends().empty()) << "closing with the mode off sends nothing";
    }
    CADConMonitor monitor(Scanner(), profile);
    monitor.Open();
    ASSERT_TRUE(monitor.ToggleDoubleFeedAdjust());
    ASSERT_TRUE(monitor.ToggleDoubleFeedAdjust());
    ASSERT_TRUE(monitor.ToggleDoubleFeedAdjust());
    EXPECT_TRUE(monitor.DoubleFeedAdjustOn());
    // Three toggles alternate on, off, on, and the final state is on, so Close must send 0.
    EXPECT_EQ(modeSends(), (std::vector<int>{1, 0, 1}));
    monitor.SetAverageCount(7);
    monitor.Close();
    EXPECT_EQ(modeSends(), std::vector<int>{0}) << "the off command goes once";
    // Close stores the average count in the profile under "AD Converter Monitor" / "Chata Count".
    EXPECT_EQ(profile.GetInt("AD Converter Monitor", "Chata Count", 0), 7);
}

TEST_F(ServiceLogicTest, AdMonitorFailedToggleChangesNothing) {
    Start(
        R"({"faults": [{"kind": "sense", "command": "FF/C9", "use": 1, "sense": [5, "24", 0]}]})");
    CADConMonitor monitor(Scanner(), profile);
    EXPECT_FALSE(monitor.ToggleDoubleFeedAdjust());
    EXPECT_FALSE(monitor.DoubleFeedAdjustOn());
    // IsValidAverage accepts 30 and refuses 0 and 31.
    EXPECT_TRUE(CADConMonitor::IsValidAverage(30));
    EXPECT_FALSE(CADConMonitor::IsValidAverage(0));
    EXPECT_FALSE(CADConMonitor::IsValidAverage(31));
}

}  // namespace
