#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "device/IWaitClock.h"

// Progress of one phase of long work (a flash write, a wait for the scanner, a step of an
// adjustment) on standard error.
//
// On a terminal the phase is one line rewritten in place: what is happening, a percentage and
// the time left, redrawn when the figure changes and at least once a second while Tick is
// called, so that no wait goes by in silence. Elsewhere (a log, a pipe) the phase is one
// plain line when it starts, so that a log says what the tool was doing without a line per
// kilobyte. Quiet shows nothing.
class CCtlProgress {
public:
    enum class Mode { kTerminal, kPlain, kQuiet };

    // unit names what is counted ("bytes", "steps"); empty shows only the percentage (a wait
    // of a known length counts milliseconds nobody wants to read). verbose: each new detail
    // gets a line of its own as well.
    // width: the terminal's columns less one (kLineWidth when unknown).
    CCtlProgress(std::ostream& err, Mode mode, std::string label, std::string unit = "bytes",
                 IWaitClock& clock = IWaitClock::Steady(), bool verbose = false,
                 std::size_t width = kLineWidth);
    ~CCtlProgress();
    CCtlProgress(const CCtlProgress&) = delete;
    CCtlProgress& operator=(const CCtlProgress&) = delete;

    // What is happening now within the phase ("erasing the block at 00004000h").
    void SetDetail(std::string detail);
    void Update(std::uint64_t done, std::uint64_t total);
    // A phase with a fixed limit says the time left to it instead of an estimate.
    void SetTimeLeft(std::chrono::milliseconds left);
    // Redraws when the time shown would change, for a phase that waits without news.
    void Tick();
    // A line of its own, shown above the phase's line.
    void Say(const std::string& line);
    // Ends the line; also done by the destructor.
    void Finish();

    // "about 12 s left", "about 2 min 5 s left"; empty while nothing is done or less than a
    // second has passed, when an estimate would be a guess, and once all is done.
    static std::string TimeLeftText(std::chrono::milliseconds elapsed, std::uint64_t done,
                                    std::uint64_t total);

    // The longest line drawn in place on a terminal of unknown width: a longer one wraps, and
    // the carriage return then rewrites only its last part.
    static constexpr std::size_t kLineWidth = 79;

private:
    void Announce();
    void Draw();
    std::chrono::milliseconds Elapsed();

    std::ostream& err_;
    Mode mode_;
    std::string label_;
    std::string unit_;
    IWaitClock& clock_;
    bool verbose_;
    std::size_t width_;
    IWaitClock::TimePoint start_;
    std::string detail_;
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
    bool counted_ = false;
    long long fixedLeftSeconds_ = -1;
    std::string drawn_;
    bool shown_ = false;
    bool announced_ = false;
};
