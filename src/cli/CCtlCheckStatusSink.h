#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "qa/ICheckStatusSink.h"

class CCtlContext;
class CCtlProgress;

// The checks' status on standard error, one line at a time: a status that grows line by line
// (the checks post a block again with each new line) prints only its new lines; notices are
// printed as they come. The sensor check's watch is one progress line that says what to do
// now, how many inputs were seen and the time left; when it times out, the inputs it did not
// see are named. The checks run on the command's own thread.
class CCtlCheckStatusSink : public ICheckStatusSink {
public:
    explicit CCtlCheckStatusSink(CCtlContext& context);
    ~CCtlCheckStatusSink() override;

    void StatusText(const std::string& text) override;
    void Notice(const std::string& text) override;
    void SensorWatch(int phase, std::uint32_t found, std::uint32_t watched, std::int64_t elapsedMs,
                     std::int64_t limitMs) override;

    // "stop key, start key and exit sensor": the names of the watched inputs not found, each
    // once (the cover has two bits).
    static std::string MissingNames(std::uint32_t found, std::uint32_t watched);
    // What the operator does next: the action for the highest watched input not yet found.
    static std::string NextAction(int phase, std::uint32_t found, std::uint32_t watched);

private:
    void Show(const std::string& lines);

    CCtlContext& context_;
    std::string last_;
    std::unique_ptr<CCtlProgress> watch_;
    int watchPhase_ = 0;
    std::uint32_t found_ = 0;
    std::uint32_t watched_ = 0;
};
