#pragma once

#include <ostream>
#include <string>

#include "qa/ICheckStatusSink.h"

class CCtlContext;

// The checks' status on standard error, one line at a time: a status that grows line by line
// (the checks post a block again with each new line) prints only its new lines; notices are
// printed as they come. The checks run on the command's own thread.
class CCtlCheckStatusSink : public ICheckStatusSink {
public:
    explicit CCtlCheckStatusSink(CCtlContext& context) : context_(context) {}

    void StatusText(const std::string& text) override;
    void Notice(const std::string& text) override;

private:
    CCtlContext& context_;
    std::string last_;
};
