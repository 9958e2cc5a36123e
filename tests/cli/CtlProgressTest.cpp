/*
 * Drives CCtlProgress against a string stream and a FastWaitClock and checks the exact bytes it
 * writes in terminal, plain and quiet mode. In terminal mode each redraw starts with a carriage
 * return and ends with the erase-to-end-of-line sequence. The closing newline comes only when the
 * object goes out of scope, which is why each progress object lives in an inner block. Plain mode
 * writes whole lines, and quiet mode writes nothing. The static TimeLeftText is checked on its own
 * against fixed rates.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/CCtlProgress.h"
#include "support/FastWaitClock.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Holds what every case shares: err collects all output, and clock is the time source the progress
// line reads, so SleepFor sets the elapsed time the estimate sees.
struct ProgressBench {
    std::ostringstream err;
    FastWaitClock clock;
    // Builds a line with the flash-writing title and the unit bytes; verbose stays off unless
    // asked.
    CCtlProgress Line(CCtlProgress::Mode mode, bool verbose = false) {
        return CCtlProgress(err, mode, "Writing the flash", "bytes", clock, verbose);
    }
};

}  // namespace

TEST(CtlProgress, OnATerminalOnePhaseIsOneLineRewrittenWithPercentAndTimeLeft) {
    ProgressBench bench;
    {
        CCtlProgress line(bench.err, CCtlProgress::Mode::kTerminal, "Writing the flash", "bytes",
                          bench.clock);
        line.Update(0, 400);
        // After 2 s with 100 of 400 done, the rate is 50 per second, so the 300 left take 6 s: the
        // "about 6 s left" expected below. At 0 done no estimate is shown.
        bench.clock.SleepFor(seconds(2));
        line.SetDetail("block at 00004000h");
        line.Update(100, 400);
        line.Update(100, 400);  // nothing new: nothing drawn
        // While the line lives it only rewrites itself in place, so no newline has been written
        // yet.
        EXPECT_EQ(bench.err.str().find('\n'), std::string::npos) << bench.err.str();
    }
    // SetDetail redraws at once with the figures unchanged, and the trailing newline is written
    // when the block ends.
    EXPECT_EQ(bench.err.str(),
              "\rWriting the flash - 0% (0/400 bytes)\x1b[K"
              "\rWriting the flash: block at 00004000h - 0% (0/400 bytes)\x1b[K"
              "\rWriting the flash: block at 00004000h - 25% (100/400 bytes), about 6 s left"
              "\x1b[K\n");
}

TEST(CtlProgress, IntoALogEachPhaseIsOnePlainLineHoweverOftenItMoves) {
    ProgressBench bench;
    {
        auto line = bench.Line(CCtlProgress::Mode::kPlain);
        // 320 updates, each with a new detail and a tick, still give a single line: without
        // verbose, plain mode logs only the first detail.
        for (std::uint64_t done = 0; done <= 319; ++done) {
            line.SetDetail("piece " + std::to_string(done));
            line.Update(done, 319);
            line.Tick();
        }
    }
    EXPECT_EQ(bench.err.str(), "Writing the flash: piece 0\n");

    ProgressBench verbose;
    {
        auto line = verbose.Line(CCtlProgress::Mode::kPlain, true);
        line.SetDetail("erasing");
        line.Update(1, 2);
        line.SetDetail("writing");
    }
    // Verbose plain mode writes the bare title, then a line per detail; Update adds no line of its
    // own.
    EXPECT_EQ(verbose.err.str(),
              "Writing the flash\nWriting the flash: erasing\nWriting the flash: writing\n");

    ProgressBench quiet;
    {
        auto line = quiet.Line(CCtlProgress::Mode::kQuiet, true);
        line.SetDetail("erasing");
        line.Update(1, 2);
        line.Say("a notice");
    }
    // Quiet mode drops even Say.
    EXPECT_EQ(quiet.err.str(), "");
}

TEST(CtlProgress, ALineOfItsOwnGoesAboveTheProgressWhichIsDrawnAgain) {
    ProgressBench bench;
    {
        auto line = bench.Line(CCtlProgress::Mode::kTerminal);
        line.Update(1, 2);
        line.Say("No Devices Found.");
    }
    // Say clears the drawn line, writes the message with its own newline, then redraws the
    // progress from the new line's start, hence no carriage return before the redraw.
    EXPECT_EQ(bench.err.str(),
              "\rWriting the flash - 50% (1/2 bytes)\x1b[K"
              "\r\x1b[KNo Devices Found.\n"
              "Writing the flash - 50% (1/2 bytes)\x1b[K\n");
}

TEST(CtlProgress, ALongDetailGivesWayToTheFigures) {
    ProgressBench bench;
    {
        auto line = bench.Line(CCtlProgress::Mode::kTerminal);
        line.SetDetail(std::string(200, 'x'));
        line.Update(3, 4);
    }
    // Only the text after the last carriage return is the final drawing of the line.
    const std::string last = bench.err.str().substr(bench.err.str().rfind('\r') + 1);
    EXPECT_NE(last.find("75% (3/4 bytes)\x1b[K\n"), std::string::npos) << last;
    // Without the erase sequence and newline, the drawn text fits kLineWidth: the 200-character
    // detail is cut, not the figures.
    EXPECT_LE(last.size() - std::string("\x1b[K\n").size(), CCtlProgress::kLineWidth);

    // A wider terminal gives the detail its room.
    std::ostringstream wide;
    {
        // The last argument sets a width of 99, and the 69 characters of this line fit whole; at
        // 100% no time left is shown.
        CCtlProgress line(wide, CCtlProgress::Mode::kTerminal, "Sensor check I", "inputs",
                          bench.clock, false, 99);
        line.SetDetail("hands off, cover closed, no paper");
        line.Update(9, 9);
    }
    EXPECT_EQ(wide.str().substr(wide.str().rfind('\r')),
              "\rSensor check I: hands off, cover closed, no paper - 100% (9/9 inputs)\x1b[K\n");
}

TEST(CtlProgress, TheTimeLeftFollowsTheRateSoFar) {
    struct Case {
        milliseconds elapsed;
        std::uint64_t done;
        std::uint64_t total;
        std::string text;
    };
    // 2 s for 50 of 100 is 25 per second, so the 50 left take 2 s. 10 s for 1 of 14 leaves 13 at
    // 10 s each, which is 130 s or 2 min 10 s. 3 s for 999 of 1000 leaves one at 3 ms.
    const Case cases[] = {
        {milliseconds(500), 10, 100, ""},  // too early for a fair estimate
        {seconds(5), 0, 100, ""},          // nothing done yet
        {seconds(2), 50, 100, "about 2 s left"},
        {seconds(10), 1, 14, "about 2 min 10 s left"},
        {seconds(3), 999, 1000, "less than a second left"},
        {seconds(3), 100, 100, ""},  // done: no time is left to say
        {seconds(3), 200, 100, ""},  // a count past its total is no basis
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCtlProgress::TimeLeftText(c.elapsed, c.done, c.total), c.text)
            << c.elapsed.count() << " ms, " << c.done << "/" << c.total;
    }
}
