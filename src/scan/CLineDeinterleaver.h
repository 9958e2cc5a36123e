#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "scan/CSegmentLayout.h"

// Undoes the sensor's segment interleaving for one raw line of single-byte samples.
//
// The scanner sends the segments of a line interleaved sample by sample: in duplex each
// group holds six samples, one per segment in `order` 0..5; in simplex a group holds the
// three front samples ranked by their order numbers. The decoded line keeps each side's
// raw-length slot (front slot at 0, back slot after the front's raw length) with that side's
// valid pixels packed at the slot's start; dummy pixels are dropped and the rest of each
// slot is left as it was. The back sensor reads the page mirrored, so its valid pixels are
// reversed in duplex.
class CLineDeinterleaver {
public:
    // width: pixels per line per side (W); the group loop runs for (2 W or W) / 3 groups.
    CLineDeinterleaver(const CSegmentLayout& layout, int width, bool duplex);

    // Decodes rawBytes of one raw line into dest (destBytes long). Groups past the end of
    // the raw line and writes past the end of dest are skipped.
    void Decode(const std::uint8_t* raw, std::size_t rawBytes, std::uint8_t* dest,
                std::size_t destBytes) const;
    // The byte ranges [first, second) of dest that Decode with these lengths leaves as they
    // were, in order. Clearing them before Decode gives the line a buffer cleared whole would.
    std::vector<std::pair<std::size_t, std::size_t>> UntouchedRanges(std::size_t rawBytes,
                                                                     std::size_t destBytes) const;

    int GroupSize() const { return groupSize_; }
    int GroupCount() const { return groupCount_; }
    bool Duplex() const { return duplex_; }
    int BackSlotStart() const { return backSlotStart_; }
    int BackValidCount() const { return backValidCount_; }

    // Where one segment's valid samples come from and go to.
    struct Plan {
        int groupOffset;  // position of the segment's sample in each group
        int validBegin;   // first group index copied
        int validEnd;     // one past the last group index copied
        int destOffset;   // where its first valid sample lands in the decoded line
        bool back;
    };
    int PlanCount() const { return planCount_; }
    const Plan& PlanAt(int index) const { return plans_[static_cast<std::size_t>(index)]; }

private:
    // Which groups a plan copies and where they land, cut to the groups in the raw line and
    // to dest; count 0 when nothing fits. Decode and UntouchedRanges share it, so that the
    // ranges left untouched are exactly those Decode does not write.
    struct Span {
        std::size_t begin = 0;   // first group copied
        std::size_t count = 0;   // groups (bytes) copied
        std::size_t offset = 0;  // where they land in dest
    };
    Span ClampedSpan(const Plan& plan, std::size_t groups, std::size_t destBytes) const;
    // The groups of a raw line of rawBytes that Decode walks.
    std::size_t GroupsIn(std::size_t rawBytes) const;

    std::array<Plan, 6> plans_{};
    int planCount_ = 0;
    int groupSize_ = 3;
    int groupCount_ = 0;
    bool duplex_ = false;
    int backSlotStart_ = 0;
    int backValidCount_ = 0;
};
