#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// Progress of long work (flash reads, memory saves) on standard error: one line rewritten in
// place, only when standard error is a terminal so that logs and pipes stay clean.
class CCtlProgress {
public:
    // unit names what is counted ("bytes", "steps").
    CCtlProgress(std::ostream& err, bool enabled, std::string label, std::string unit = "bytes");
    ~CCtlProgress();
    CCtlProgress(const CCtlProgress&) = delete;
    CCtlProgress& operator=(const CCtlProgress&) = delete;

    void Update(std::uint64_t done, std::uint64_t total);
    // Ends the line; also done by the destructor.
    void Finish();

private:
    std::ostream& err_;
    bool enabled_;
    std::string label_;
    std::string unit_;
    int lastPercent_ = -1;
    bool shown_ = false;
};
