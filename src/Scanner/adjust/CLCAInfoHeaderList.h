#pragma once

#include <cstddef>
#include <vector>

#include "Scanner/adjust/CAdjustSnapshot.h"
#include "Scanner/adjust/CLCAInfoHeader.h"
#include "Scanner/adjust/CSumBuf.h"

// Correction lines with their headers and the adjustment snapshot they were measured with,
// kept side by side and looked up by entry index.
class CLCAInfoHeaderList {
public:
    // Copies the three; a failure to store them raises command error code 8.
    void Add(const CLCAInfoHeader& header, const CSumBuf& line, const CAdjustSnapshot& snapshot);
    std::size_t Count() const { return headers_.size(); }
    // An index that does not exist raises command error code 160.
    const CLCAInfoHeader& Header(std::size_t index) const;
    const CSumBuf& Line(std::size_t index) const;
    const CAdjustSnapshot& Snapshot(std::size_t index) const;

private:
    void Check(std::size_t index) const;

    std::vector<CLCAInfoHeader> headers_;
    std::vector<CSumBuf> lines_;
    std::vector<CAdjustSnapshot> snapshots_;
};
