/*
 * Reports the progress of one phase on an error stream. In terminal mode, Draw builds a single
 * line from the label, detail, percentage and time left, and rewrites it in place only when the
 * text differs from the line last drawn. In plain mode, Announce writes the label once. In quiet
 * mode nothing is written. Update, SetDetail and SetTimeLeft store the state Draw reads, and Tick
 * redraws so that a moving estimate shows. Say lifts the in-place line, prints its own line and
 * redraws the saved one below it. Finish, also run by the destructor, ends the line.
 */
#include "cli/CCtlProgress.h"

namespace {

// Cuts text to at most width bytes without splitting a UTF-8 character (translated texts).
std::string ProgressFitted(std::string text, std::size_t width) {
    if (text.size() <= width) {
        return text;
    }
    std::size_t end = width;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands just before a lead
    // byte. text[end] is valid because end starts at width, which is below size here. Example:
    // width 5, with a two-byte character at bytes 4 and 5: byte 5 is a continuation, so end
    // becomes 4 and the whole character goes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text;
}

}  // namespace

// The start time is taken here, so estimates count from construction, not from the first Update.
CCtlProgress::CCtlProgress(std::ostream& err, Mode mode, std::string label, std::string unit,
                           IWaitClock& clock, bool verbose, std::size_t width)
    : err_(err),
      mode_(mode),
      label_(std::move(label)),
      unit_(std::move(unit)),
      clock_(clock),
      verbose_(verbose),
      width_(width),
      start_(clock.Now()) {}

CCtlProgress::~CCtlProgress() {
    // Ends a line still drawn in place, so output after the object goes starts on a fresh line.
    Finish();
}

std::chrono::milliseconds CCtlProgress::Elapsed() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now() - start_);
}

std::string CCtlProgress::TimeLeftText(std::chrono::milliseconds elapsed, std::uint64_t done,
                                       std::uint64_t total) {
    // No estimate until something is done and a second has passed, and none once done reaches
    // total.
    if (done == 0 || elapsed < std::chrono::seconds(1) || total <= done) {
        return {};
    }
    // Milliseconds per unit times units left, divided by 1000 and rounded to whole seconds.
    // Example: 4000 ms for 25 of 100 gives 160 ms per unit, then 75 × 160 = 12000 ms, so "about 12
    // s left".
    const long double perUnit = static_cast<long double>(elapsed.count()) / done;
    const auto left = static_cast<long long>(perUnit * (total - done) / 1000.0L + 0.5L);
    // Reached when the remaining time rounds below half a second.
    if (left < 1) {
        return "less than a second left";
    }
    if (left < 60) {
        return "about " + std::to_string(left) + " s left";
    }
    // Example: 125 s gives "about 2 min 5 s left".
    return "about " + std::to_string(left / 60) + " min " + std::to_string(left % 60) + " s left";
}

void CCtlProgress::Announce() {
    // Writes the label at most once per phase, and only in plain mode.
    if (announced_ || mode_ != Mode::kPlain) {
        return;
    }
    announced_ = true;
    // In verbose mode the detail is left out, because SetDetail prints each detail on its own line
    // through Say.
    err_ << label_ << (detail_.empty() || verbose_ ? "" : ": " + detail_) << '\n' << std::flush;
}

void CCtlProgress::Draw() {
    std::string line = label_;
    if (!detail_.empty()) {
        line += ": " + detail_;
    }
    if (counted_) {
        // A total of zero counts as complete rather than dividing by zero.
        const std::uint64_t percent = total_ == 0 ? 100 : done_ * 100 / total_;
        std::string figures = std::to_string(percent) + "%";
        if (!unit_.empty()) {
            figures +=
                " (" + std::to_string(done_) + "/" + std::to_string(total_) + " " + unit_ + ")";
        }
        // A phase that is done has no time left to say, whatever its limit.
        const std::string left = done_ >= total_ ? std::string()
                                 : fixedLeftSeconds_ >= 0
                                     ? std::to_string(fixedLeftSeconds_) + " s left"
                                     : TimeLeftText(Elapsed(), done_, total_);
        if (!left.empty()) {
            figures += ", " + left;
        }
        // The figures matter more than the end of a long detail: the detail gives way.
        const std::size_t room = width_ > figures.size() + 3 ? width_ - figures.size() - 3 : 0;
        line = ProgressFitted(line, room) + " - " + figures;
    }
    // A second cut to the full width also trims figures that are longer than the line.
    line = ProgressFitted(line, width_);
    // Tick calls Draw often; an unchanged line writes nothing.
    if (line == drawn_) {
        return;
    }
    drawn_ = line;
    // Carriage return, the line, then erase what a longer line before it left.
    err_ << '\r' << line << "\x1b[K" << std::flush;
    shown_ = true;
}

void CCtlProgress::SetDetail(std::string detail) {
    // A detail equal to the current one produces no output, so in verbose mode a repeated detail
    // gets no second line.
    if (detail == detail_) {
        return;
    }
    detail_ = std::move(detail);
    if (mode_ == Mode::kQuiet) {
        return;
    }
    // Verbose mode prints the detail as its own line. Say redraws the previously drawn in-place
    // line; it does not rebuild it with the new detail.
    if (verbose_ && !detail_.empty()) {
        Announce();
        Say(label_ + ": " + detail_);
        return;
    }
    if (mode_ == Mode::kTerminal) {
        Draw();
    }
}

void CCtlProgress::Update(std::uint64_t done, std::uint64_t total) {
    // Outside a terminal this only triggers the one-time announcement.
    done_ = done;
    total_ = total;
    counted_ = true;
    if (mode_ == Mode::kTerminal) {
        Draw();
    } else {
        Announce();
    }
}

// Once set, this value replaces the estimate in Draw for the rest of the phase. Example: 1500 ms
// becomes 2, and 0 or less shows "0 s left" until done reaches total.
void CCtlProgress::SetTimeLeft(std::chrono::milliseconds left) {
    // Rounded up: "0 s left" while time remains would read as over.
    fixedLeftSeconds_ = left.count() <= 0 ? 0 : (left.count() + 999) / 1000;
}

void CCtlProgress::Tick() {
    if (mode_ == Mode::kTerminal) {
        Draw();
    } else {
        Announce();
    }
}

void CCtlProgress::Say(const std::string& line) {
    if (mode_ == Mode::kQuiet) {
        return;
    }
    // shown_ is true only after a Draw. The in-place line is cleared first so the message does not
    // run on after the progress text.
    if (shown_) {
        err_ << "\r\x1b[K";
    }
    err_ << line << '\n';
    if (shown_) {
        err_ << drawn_ << "\x1b[K";
    }
    err_ << std::flush;
}

void CCtlProgress::Finish() {
    // Clearing drawn_ makes the next Draw write even an identical line. A second call does
    // nothing.
    if (shown_) {
        err_ << '\n' << std::flush;
        shown_ = false;
        drawn_.clear();
    }
}
