/*
 * Turns the checks' status callbacks into output on standard error. StatusText prints only the
 * part of a status beyond the previous one and ends any running watch. SensorWatch keeps one
 * progress line per phase, making a new one when the phase changes, and remembers the phase and
 * masks so that a later timeout notice can name the inputs not seen. While a watch is drawn,
 * status lines go through it so they appear above it.
 */
#include "cli/CCtlCheckStatusSink.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <vector>

#include "cli/CCtlContext.h"
#include "cli/CCtlProgress.h"
#include "commands/SensorState.h"
#include "qa/CSensorCheckProcedure.h"
#include "service/HexText.h"

namespace {

// Line ends as the terminal wants them.
std::string CheckSinkLines(std::string text) {
    std::string lines;
    for (char c : text) {
        if (c != '\r') {
            lines += c;
        }
    }
    // Carriage returns are dropped and a final newline is added, so "a\r\nb" becomes "a\nb\n"; an
    // empty text stays empty and Show then prints nothing.
    if (!lines.empty() && lines.back() != '\n') {
        lines += '\n';
    }
    return lines;
}

}  // namespace

CCtlCheckStatusSink::CCtlCheckStatusSink(CCtlContext& context) : context_(context) {}

CCtlCheckStatusSink::~CCtlCheckStatusSink() = default;

void CCtlCheckStatusSink::Show(const std::string& lines) {
    if (lines.empty()) {
        return;
    }
    if (watch_) {
        // Each line above the watch, which stays drawn below them.
        std::string::size_type start = 0;
        // Show only gets text from CheckSinkLines, which ends in a newline, so each find succeeds
        // and start ends just past the last line.
        while (start < lines.size()) {
            const auto end = lines.find('\n', start);
            watch_->Say(lines.substr(start, end - start));
            start = end + 1;
        }
        return;
    }
    context_.Err() << lines << std::flush;
}

void CCtlCheckStatusSink::StatusText(const std::string& text) {
    // When the new text extends the previous one, only its tail is printed: last "A\n" and new
    // "A\nB\n" print "B\n". Text that does not extend the last is printed whole.
    const std::string fresh =
        !last_.empty() && text.starts_with(last_) ? text.substr(last_.size()) : text;
    last_ = text;
    // A new status ends the watch of the phase before it.
    watch_.reset();
    Show(CheckSinkLines(fresh));
}

void CCtlCheckStatusSink::Notice(const std::string& text) {
    watch_.reset();
    context_.Err() << CheckSinkLines(text);
    context_.NoteShown(text);
    // The reset above only drops the progress line, so watchPhase_ still holds the last watched
    // phase; phase 2 reports inputs not seen operated, any other nonzero phase those not seen
    // released.
    if (text.find(CSensorCheckProcedure::kTimeOutText) != std::string::npos && watchPhase_ != 0) {
        // The mask is kept for the record; the names say what to look at.
        context_.Err() << (watchPhase_ == 2 ? "Not seen operated: " : "Not seen released: ")
                       << MissingNames(found_, watched_) << " (seen " << HexText::Format(found_, 8)
                       << " of " << HexText::Format(watched_, 8) << ").\n"
                       << std::flush;
    }
}

std::string CCtlCheckStatusSink::MissingNames(std::uint32_t found, std::uint32_t watched) {
    std::vector<std::string> names;
    // Bits are walked from 31 down, so names come out highest bit first; a name shared by two
    // bits, as the cover's, is listed once.
    for (int bit = 31; bit >= 0; --bit) {
        if (!SensorState::IsSet(watched, bit) || SensorState::IsSet(found, bit)) {
            continue;
        }
        const std::string name = SensorState::NameOf(bit);
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Names are joined with commas and "and" before the last: three names give "a, b and c",
        // one gives just "a".
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

std::string CCtlCheckStatusSink::NextAction(int phase, std::uint32_t found, std::uint32_t watched) {
    // The highest watched bit not yet found decides the action, with whether the phase is 2 passed
    // on; when every watched bit is found the answer is "done".
    for (int bit = 31; bit >= 0; --bit) {
        if (SensorState::IsSet(watched, bit) && !SensorState::IsSet(found, bit)) {
            return SensorState::ActionFor(bit, phase == 2);
        }
    }
    return "done";
}

void CCtlCheckStatusSink::SensorWatch(int phase, std::uint32_t found, std::uint32_t watched,
                                      std::int64_t elapsedMs, std::int64_t limitMs) {
    // A new progress line is made only on the first call or a change of phase, so repeated calls
    // in one phase update the same line; the reset comes first so only one watch exists at a time.
    if (!watch_ || phase != watchPhase_) {
        watch_.reset();
        watch_ = context_.Progress(phase == 2 ? "Sensor check II" : "Sensor check I", "inputs");
    }
    watchPhase_ = phase;
    found_ = found;
    watched_ = watched;
    if (phase == 1) {
        // Released is the state at rest: the phase needs nothing but hands off.
        watch_->SetDetail("hands off, cover closed, no paper");
    } else {
        watch_->SetDetail(NextAction(phase, found, watched));
    }
    watch_->SetTimeLeft(std::chrono::milliseconds(limitMs - elapsedMs));
    // The count is watched inputs seen against all watched: found 0b0101 with watched 0b0111 shows
    // 2 of 3.
    watch_->Update(static_cast<std::uint64_t>(std::popcount(found & watched)),
                   static_cast<std::uint64_t>(std::popcount(watched)));
}
