/*
 * Keeps entries in three parallel vectors and checks every index before a lookup.
 */
#include "Scanner/adjust/CLCAInfoHeaderList.h"

#include <new>

#include "device/CCmdError.h"

void CLCAInfoHeaderList::Add(const CLCAInfoHeader& header, const CSumBuf& line,
                             const CAdjustSnapshot& snapshot) {
    try {
        headers_.push_back(header);
        lines_.push_back(line);
        snapshots_.push_back(snapshot);
    } catch (const std::bad_alloc&) {
        // If memory runs out, headers_ and lines_ may be one entry longer than snapshots_, which
        // is pushed last. Trimming both to its size drops the half-added entry before code 8 is
        // raised.
        headers_.resize(snapshots_.size());
        lines_.resize(snapshots_.size());
        throw CCmdError::FromCode(8);
    }
}

void CLCAInfoHeaderList::Check(std::size_t index) const {
    // The check uses headers_, which Add keeps the same size as the other two vectors.
    if (index >= headers_.size()) {
        throw CCmdError::FromCode(160);
    }
}

const CLCAInfoHeader& CLCAInfoHeaderList::Header(std::size_t index) const {
    Check(index);
    return headers_[index];
}

const CSumBuf& CLCAInfoHeaderList::Line(std::size_t index) const {
    Check(index);
    return lines_[index];
}

const CAdjustSnapshot& CLCAInfoHeaderList::Snapshot(std::size_t index) const {
    Check(index);
    return snapshots_[index];
}
