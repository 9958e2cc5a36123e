#include "cli/CCtlProgress.h"

CCtlProgress::CCtlProgress(std::ostream& err, bool enabled, std::string label, std::string unit)
    : err_(err), enabled_(enabled), label_(std::move(label)), unit_(std::move(unit)) {}

CCtlProgress::~CCtlProgress() {
    Finish();
}

void CCtlProgress::Update(std::uint64_t done, std::uint64_t total) {
    if (!enabled_) {
        return;
    }
    const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    // Redraw only when the figure changes: a large save has millions of pieces.
    if (percent == lastPercent_) {
        return;
    }
    lastPercent_ = percent;
    err_ << '\r' << label_ << ": " << done << '/' << total << ' ' << unit_ << " (" << percent
         << "%)" << std::flush;
    shown_ = true;
}

void CCtlProgress::Finish() {
    if (shown_) {
        err_ << '\n' << std::flush;
        shown_ = false;
    }
}
