#pragma once

#include <string>
#include <vector>

#include "qa/ICheckStatusSink.h"

// The status messenger of a check: progress texts for the sink. PostLines shows a block of
// lines growing line by line, so the user sees each step as it starts.
class CCheckProcStatusManager {
public:
    explicit CCheckProcStatusManager(ICheckStatusSink& sink) : sink_(sink) {}
    virtual ~CCheckProcStatusManager() = default;

    // Shows the text as it is (it is already translated, or comes from the scanner).
    virtual void PostText(const std::string& text);
    // Translates each line, appends it and "\r\n" to the text so far and shows that text
    // after every line.
    virtual void PostLines(const std::vector<std::string>& lines);

private:
    ICheckStatusSink& sink_;
};
