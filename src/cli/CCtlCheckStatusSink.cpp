#include "cli/CCtlCheckStatusSink.h"

#include "cli/CCtlContext.h"

namespace {

// Line ends as the terminal wants them.
std::string Lines(std::string text) {
    std::string lines;
    for (char c : text) {
        if (c != '\r') {
            lines += c;
        }
    }
    if (!lines.empty() && lines.back() != '\n') {
        lines += '\n';
    }
    return lines;
}

}  // namespace

void CCtlCheckStatusSink::StatusText(const std::string& text) {
    const std::string fresh =
        !last_.empty() && text.starts_with(last_) ? text.substr(last_.size()) : text;
    last_ = text;
    context_.Err() << Lines(fresh);
}

void CCtlCheckStatusSink::Notice(const std::string& text) {
    context_.Err() << Lines(text);
    context_.NoteShown(text);
}
