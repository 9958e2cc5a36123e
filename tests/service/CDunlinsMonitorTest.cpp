/*
 * Checks CDunlinsMonitor against the simulated scanner of ServiceLogicTest. Each test starts the
 * simulator, sometimes with flat light or an injected fault, and builds a monitor over the
 * scanner, the profile and a temporary folder. It calls Open before anything else, then either
 * runs the background worker (Start, TakeStrip, Stop) or presses the value and adjustment buttons
 * directly. Strip levels are compared with the flat light unit's Light and Level. Commands are
 * checked in the simulator's log, which is cleared first wherever SCANs are counted.
 */
#include "service/CDunlinsMonitor.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "commands/CommandCodes.h"
#include "service/ServiceLogicFixture.h"
#include "support/FlatLightUnit.h"

namespace {

using namespace flat_light_unit;

class DunlinsMonitorTest : public ServiceLogicTest {
protected:
    // Waits (in real time: the worker is a thread) for the timer's next strip.
    static CDunlinsMonitor::Strip NextStrip(CDunlinsMonitor& monitor) {
        // Polls TakeStrip every millisecond. On timeout it records a failure but still returns the
        // default strip, so the calling test goes on and fails on its own checks.
        CDunlinsMonitor::Strip strip;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!monitor.TakeStrip(strip)) {
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "no strip within a minute";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return strip;
    }

    // The same gain, offset and drive everywhere.
    static void SetAll(CDunlinsMonitor& monitor, int gain, int offset, int drive) {
        CDunlinsValues& v = monitor.Values();
        // Every gain and offset byte and the red, green and blue drive of every LED set are
        // written, then ValuesChanged tells the monitor that its values were edited.
        v.gains.fill(static_cast<std::uint8_t>(gain));
        v.offsets.fill(static_cast<std::uint8_t>(offset));
        for (tagLEDSET& set : v.leds) {
            set.Red = set.Green = set.Blue = static_cast<std::uint16_t>(drive);
        }
        monitor.ValuesChanged();
    }

    // Counts SCAN commands in the simulator's log; with the log cleared before Start, this is the
    // number of reads the worker has made.
    int Scans() { return Count(sim_->CommandLog(), commands::opcode::kScan); }

    // The folder handed to each monitor; the LED file test writes ledAdjustment.txt into it.
    TestPaths::ScopedTempDir temp_;
};

TEST_F(DunlinsMonitorTest, OpeningOffersOnlyTheListedResolutionsInLineOrderWithBothSides) {
    Start();
    // Pairs of scanner resolution and the resolution Open settles on: 100, 200, 300 and 600 stay,
    // while 150, 75 and 1200 all become 200.
    const std::pair<int, int> cases[] = {{150, 200}, {75, 200},  {1200, 200}, {100, 100},
                                         {200, 200}, {300, 300}, {600, 600}};
    for (const auto& [current, shown] : cases) {
        // Data order, duplex and samples are reset for every case so that Open's forced values
        // (order 16, duplex 1) are seen afresh each time.
        Scanner().xResolution = static_cast<std::uint16_t>(current);
        Scanner().dataOrder = 32;
        Scanner().duplex = 0;
        Scanner().samplesPerPixel = 1;
        CDunlinsMonitor monitor(Scanner(), &profile, temp_.Path());
        const auto selection = monitor.Open(false);
        EXPECT_EQ(selection.resolution, shown) << current;
        EXPECT_EQ(Scanner().xResolution, shown) << current;
        EXPECT_EQ(monitor.RequestedResolution(), shown) << current;
        EXPECT_EQ(selection.samplesPerPixel, 1);
        EXPECT_EQ(Scanner().dataOrder, 16);
        EXPECT_EQ(Scanner().duplex, 1);
        EXPECT_EQ(monitor.RequestedMode(), CDunlinsMonitor::kLitMode);
    }
    // The sensor-monitor level asks for 300 dpi colour; the settings follow with the first read.
    Scanner().xResolution = 600;
    CDunlinsMonitor monitor(Scanner(), &profile, temp_.Path());
    const auto selection = monitor.Open(true);
    EXPECT_EQ(selection.resolution, 300);
    EXPECT_EQ(selection.samplesPerPixel, 3);
    // Open(true) reports 300 dpi colour but leaves the scanner at 600 until the first read.
    EXPECT_EQ(Scanner().xResolution, 600);
}

TEST_F(DunlinsMonitorTest, StripsShowTheLightOfEachSideAndColourAndFollowTheGainBars) {
    Start(kFlatUnit);
    Scanner().xResolution = 300;
    for (int samples : {3, 1}) {
        CDunlinsMonitor monitor(Scanner(), &profile, temp_.Path());
        monitor.Open(false);
        monitor.RequestSamplesPerPixel(samples);
        constexpr int kDrive = 2000;
        SetAll(monitor, 0, 0, kDrive);
        ASSERT_TRUE(monitor.Start());
        // What each side and plane should read at a gain register.
        auto expected = [&](const Side& side, int plane, int gain) {
            // A colour plane reads only its own LED colour; a gray plane sums the light of all
            // three, each at drive 2000 with offset 0.
            const double light = samples == 3 ? Light(side, plane, kDrive)
                                              : Light(side, 0, kDrive) + Light(side, 1, kDrive) +
                                                    Light(side, 2, kDrive);
            return Level(side, light, gain, 0);
        };
        auto check = [&](const CDunlinsMonitor::Strip& strip, int gain) {
            ASSERT_EQ(strip.samplesPerPixel, samples);
            // 300 dpi: 2552 usable columns per side and plane.
            ASSERT_EQ(strip.buffer.Columns(), 2552u * 2 * samples);
            CSumBuf planes[3];
            if (samples == 3) {
                // A colour strip is three planes one after another, each holding the front half
                // and then the back half.
                strip.buffer.SplitThirds(planes[0], planes[1], planes[2]);
            } else {
                planes[0] = strip.buffer;
            }
            for (int p = 0; p < samples; ++p) {
                CSumBuf front, back;
                planes[p].SplitHalves(front, back);
                for (const auto& [part, side] : {std::pair{&front, &kFront}, {&back, &kBack}}) {
                    const double want = expected(*side, p, gain);
                    // Both the minimum and the maximum lie near the expected level, so every
                    // column of the flat-lit side reads it.
                    EXPECT_NEAR(part->Minimum(), want, 1.5) << samples << " plane " << p;
                    EXPECT_NEAR(part->Maximum(), want, 1.5) << samples << " plane " << p;
                }
            }
            const CDunlinsStripView view = monitor.ViewOf(strip);
            EXPECT_EQ(view.series.size(), static_cast<std::size_t>(samples));
            EXPECT_EQ(view.frontText.substr(0, 4), samples == 3 ? "R : " : "F : ");
        };
        check(NextStrip(monitor), 0);

        // Front P1..P3 and back P1..P3: the bytes the scroll bars move.
        CDunlinsValues& v = monitor.Values();
        for (int i = 3; i < 9; ++i) v.gains[i] = 128;
        monitor.ValuesChanged();
        // The read in flight may have started with the old values; the one after has not.
        NextStrip(monitor);
        // Gain 128 on the six bar bytes must move both sides and every plane to the level for
        // register 128.
        check(NextStrip(monitor), 128);
        monitor.Stop();
    }
}

// The Ugoke profile value and RequestDark pick the window identifier that the worker puts in its
// SCAN data: 0xFE for the lit plate, 0xFF for darkness, 0xFD for the reference strip.
TEST_F(DunlinsMonitorTest, UgokeAndTheDarkRequestChooseWhatTheWorkerReads) {
    Start(kFlatUnit);
    struct Case {
        const char* what;
        int ugoke;
        bool dark;
        Byte window;         // the SCAN's window identifier
        double reflectance;  // of what that window shows, relative to the plate
        bool lit;
    };
    const Case cases[] = {
        {"the plate, lit", 0, false, 0xFE, 1.0, true},
        {"darkness", 0, true, 0xFF, 0.0, false},
        // The reference strip is the plate times its own white (0.95).
        {"the reference strip", 1, false, 0xFD, 0.95, true},
    };
    for (const Case& c : cases) {
        // Set before the monitor is built, so the monitor's reference-strip choice reflects this
        // case.
        profile.SetInt("Dunlins", "Ugoke", c.ugoke);
        Scanner().xResolution = 300;
        CDunlinsMonitor monitor(Scanner(), &profile, temp_.Path());
        monitor.Open(false);
        EXPECT_EQ(monitor.UsesReferenceStrip(), c.ugoke != 0) << c.what;
        monitor.RequestDark(c.dark);
        SetAll(monitor, 0, 0, 2000);
        sim_->ClearCommandLog();
        ASSERT_TRUE(monitor.Start());
        const CDunlinsMonitor::Strip strip = NextStrip(monitor);
        monitor.Stop();
        std::vector<Byte> windows;
        // Keeps the data of the last SCAN in the log; that command carries the window identifier
        // twice.
        for (const auto& entry : Sent()) {
            if (entry.cdb[0] == commands::opcode::kScan) windows = entry.dataOut;
        }
        EXPECT_EQ(windows, (std::vector<Byte>{c.window, c.window})) << c.what;
        ASSERT_EQ(strip.buffer.Columns(), 2552u * 2) << c.what;
        // Gray at 300 dpi: the front's three plane lights summed, or zero in the dark. That sum is
        // then scaled by the case's reflectance before it becomes a level.
        const double light =
            c.lit ? Light(kFront, 0, 2000) + Light(kFront, 1, 2000) + Light(kFront, 2, 2000) : 0.0;
        CSumBuf front, back;
        strip.buffer.SplitHalves(front, back);
        EXPECT_NEAR(front.MeanOfAll(), Level(kFront, light * c.reflectance, 0, 0), 1.5) << c.what;
    }
}

TEST_F(DunlinsMonitorTest, TheWorkerReadsAtMostOneStripAheadOfTheTimer) {
    Start();
    Scanner().xResolution = 300;
    CDunlinsMonitor monitor(Scanner(), &profile, temp_.Path());
    monitor.Open(false);
    sim_->ClearCommandLog();
    ASSERT_TRUE(monitor.Start());
    for (int taken = 1; taken <= 3; ++taken) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Waits up to a minute for the first strip to be ready.
        while (monitor.LinesReady() == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Left alone, the worker waits for the timer instead of reading on.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(monitor.LinesReady(), 1);
        // The SCAN count equals the strips taken so far plus the one waiting. This shows the
        // worker never reads a second strip ahead.
        EXPECT_EQ(Scans(), taken);
        CDunlinsMonitor::Strip strip;
        ASSERT_TRUE(monitor.TakeStrip(strip));
        EXPECT_FALSE(strip.buffer.Empty());
    }
    monitor.Stop();
    EXPECT_FALSE(monitor.Running());
    // Stopped, nothing more is read.
    const int scans = Scans();
    // 30 ms after Stop, the SCAN count has not moved.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Scans(), scans);
    // And it starts again.
    ASSERT_TRUE(monitor.Start());
    EXPECT_FALSE(NextStrip(monitor).buffer.Empty());
}

TEST_F(DunlinsMonitorTest, AFailedReadEmptiesTheStripAndTheMonitorGoesOn) {
    // The second use of command 1B answers with the given sense data, so only the worker's second
    // read fails.
    Start(R"({"faults": [{"kind": "sense", "command": "1B", "use": 2, "sense": [3, "80", 1]}]})");
    Scanner().xResolution = 300;
    CDunlinsMonitor monitor(Scanner(), &profile, temp_.Path());
    monitor.Open(false);
    ASSERT_TRUE(monitor.Start());
    const CDunlinsMonitor::Strip good = NextStrip(monitor);
    const CDunlinsMonitor::Strip failed = NextStrip(monitor);
    const CDunlinsMonitor::Strip again = NextStrip(monitor);
    EXPECT_FALSE(good.buffer.Empty());
    // The failed read still yields a strip, with an empty buffer; the view of it has no series and
    // no text, and the third read succeeds.
    EXPECT_TRUE(failed.buffer.Empty());
    const CDunlinsStripView nothing = monitor.ViewOf(failed);
    EXPECT_TRUE(nothing.series.empty());
    EXPECT_TRUE(nothing.frontText.empty());
    EXPECT_FALSE(again.buffer.Empty());
}

TEST_F(DunlinsMonitorTest, ShadingIsOfferedOnlyForStripsOfTheFormatItWasMeasuredIn) {
    Start(kFlatUnit);
    CScannerCorvid& s = Scanner();
    {
        CDunlinsMonitor monitor(s, &profile, temp_.Path());
        monitor.Open(false);
        // Until a bit adjustment has run there are no shading coefficients, so SetShading(true) is
        // refused and shading stays off.
        EXPECT_FALSE(monitor.ShadingAvailable());
        EXPECT_FALSE(monitor.SetShading(true));
        EXPECT_FALSE(monitor.ShadingOn());
    }
    // A bit adjustment at 300 dpi colour, both sides, on flat light.
    s.dataOrder = 16;
    s.samplesPerPixel = 3;
    s.SetResolution(300);
    // Gain and offset 0 in all nine bytes of the adjusted group, with drive 2000, match the values
    // of the monitor's flat-light strips.
    for (int i = 0; i < 9; ++i) {
        s.gains[tagSETTING::kAdjustedGroup][i] = 0;
        s.offsets[tagSETTING::kAdjustedGroup][i] = 0;
    }
    for (tagLEDSET& set : s.adjustedLeds) set.Red = set.Green = set.Blue = 2000;
    s.BitAdjustment();

    CDunlinsMonitor monitor(s, &profile, temp_.Path());
    monitor.Open(false);
    ASSERT_TRUE(monitor.ShadingAvailable());
    ASSERT_TRUE(monitor.SetShading(true));
    ASSERT_TRUE(monitor.Start());
    // The plate seen with the light the coefficients were measured with: corrected to the
    // white target, 4094, in every column.
    const CDunlinsMonitor::Strip strip = NextStrip(monitor);
    const CDunlinsStripView view = monitor.ViewOf(strip);
    ASSERT_EQ(view.series.size(), 3u);
    for (const CSumBuf& channel : view.series) {
        // Each colour series of the view is corrected to within 12 of 4094 across all its columns.
        EXPECT_NEAR(channel.Minimum(), 4094, 12);
        EXPECT_NEAR(channel.Maximum(), 4094, 12);
    }
    EXPECT_LT(strip.buffer.Maximum(), 1000u);  // the strip itself stays raw

    // 600 dpi strips have other columns: no shading for them.
    monitor.RequestResolution(600);
    // Two strips are dropped: the read in flight may still be at 300 dpi, and the one after it is
    // at 600.
    NextStrip(monitor);
    NextStrip(monitor);
    EXPECT_FALSE(monitor.ShadingAvailable());
    const CDunlinsMonitor::Strip wide = NextStrip(monitor);
    // At 600 dpi there are 5104 * 2 * 3 = 30624 columns.
    EXPECT_EQ(wide.buffer.Columns(), 5104u * 2 * 3);
    // Without shading, the view's red series is exactly the raw first third of the strip, 5104 * 2
    // = 10208 columns.
    EXPECT_EQ(monitor.ViewOf(wide).series[0].Maximum(), wide.buffer.CopyRange(0, 10208).Maximum());
}

TEST_F(DunlinsMonitorTest, ValueButtonsMoveTheValuesBetweenWindowSettingsAndScanner) {
    Start(kFlatUnit);
    CScannerCorvid& s = Scanner();
    s.xResolution = 300;
    // Building the monitor copies the adjusted LED sets into the window's values and into the
    // scanner's working sets, before Open.
    for (tagLEDSET& set : s.adjustedLeds) set = {111, 222, 333, 444, 555, 666, 7};
    CDunlinsMonitor monitor(s, &profile, temp_.Path());
    // The window starts from the adjusted LED values.
    EXPECT_EQ(monitor.Values().leds[1].OppositeGreen, 555);
    EXPECT_EQ(s.workingLeds[0].Blue, 333);
    monitor.Open(false);

    // Set LED: the window's values become the adjusted copies.
    SetAll(monitor, 90, 12, 1500);
    // SetLed stores the window's LED, gain and offset values as the scanner's adjusted copies.
    monitor.SetLed();
    EXPECT_EQ(s.adjustedLeds[1].Green, 1500);
    EXPECT_EQ(s.gains[tagSETTING::kAdjustedGroup][7], 90);
    EXPECT_EQ(s.offsets[tagSETTING::kAdjustedGroup][4], 12);

    // Read LED: the file's values are set and go to the scanner at once.
    std::ofstream(temp_.Path() / "ledAdjustment.txt") << "LED Front Red\n3333\nnoise\n1\n";
    sim_->ClearCommandLog();
    ASSERT_TRUE(monitor.ReadLedFile());
    EXPECT_EQ(monitor.Values().leds[0].Red, 3333);
    EXPECT_EQ(s.workingLeds[0].Red, 3333);
    const auto sent = Sent();
    ASSERT_EQ(Count(sent, commands::opcode::kSendAdjustData), 1);
    for (const auto& entry : sent) {
        if (entry.cdb[0] == commands::opcode::kSendAdjustData) {
            // Bytes 8 and 9 hold front Red big-endian: 13 * 256 + 5 = 3333.
            EXPECT_EQ(entry.dataOut.at(8) * 256 + entry.dataOut.at(9), 3333);  // front Red
        }
    }

    // Get LED: the scanner's adjustment data become the window's values.
    SetAll(monitor, 1, 1, 1);
    // GetLed overwrites the 1s from SetAll with what the scanner holds: Red 3333 from the file and
    // gain 90 from SetLed.
    ASSERT_TRUE(monitor.GetLed());
    EXPECT_EQ(monitor.Values().leds[0].Red, 3333);
    EXPECT_EQ(monitor.Values().gains[3], 90);

    // SaveLED writes what the window shows; without a file Read LED changes nothing.
    ASSERT_EQ(monitor.SaveLedFile(), std::nullopt);
    std::filesystem::remove(temp_.Path() / "ledAdjustment.txt");
    sim_->ClearCommandLog();
    // With the file gone, ReadLedFile returns false and sends no adjustment data.
    EXPECT_FALSE(monitor.ReadLedFile());
    EXPECT_EQ(Count(Sent(), commands::opcode::kSendAdjustData), 0);
}

TEST_F(DunlinsMonitorTest, LightAdjustMeasuresAtTheRequestedFormatAndShowsTheStripAtOnce) {
    Start();
    Scanner().xResolution = 600;
    CDunlinsMonitor monitor(Scanner(), &profile, temp_.Path());
    monitor.Open(false);
    monitor.RequestResolution(300);
    monitor.RequestSamplesPerPixel(3);
    // LightAdjust measures at the requested 300 dpi colour, though the scanner was at 600. It
    // leaves the resulting strip ready at once, counted by LinesReady.
    const auto strip = monitor.LightAdjust();
    ASSERT_TRUE(strip.has_value());
    EXPECT_EQ(strip->samplesPerPixel, 3);
    EXPECT_EQ(strip->buffer.Columns(), 2552u * 2 * 3);
    EXPECT_EQ(Scanner().xResolution, 300);
    EXPECT_EQ(monitor.LinesReady(), 1);
    // The window's values are what the scanner now holds.
    EXPECT_EQ(monitor.Values(), CDunlinsValues::FromRecord(Scanner().Record()));

    // At a resolution the reference reads do not support the adjustment fails, silently.
    monitor.RequestResolution(200);
    // A 200 dpi request gives no strip and raises no error.
    EXPECT_FALSE(monitor.LightAdjust().has_value());
}

}  // namespace
