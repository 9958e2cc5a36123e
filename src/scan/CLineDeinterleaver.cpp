#include "scan/CLineDeinterleaver.h"

#include <algorithm>

CLineDeinterleaver::CLineDeinterleaver(const CSegmentLayout& layout, int width, bool duplex)
    : groupSize_(duplex ? 6 : 3), groupCount_((duplex ? 2 * width : width) / 3), duplex_(duplex) {
    const CSegmentLayout::Side& front = layout.Front();
    const CSegmentLayout::Side& back = layout.Back();
    backSlotStart_ = CSegmentLayout::RawLength(front);
    backValidCount_ = CSegmentLayout::ValidCount(back);

    // In simplex only the front samples are sent, ranked by their order numbers.
    auto simplexSlot = [&front](const tagSEGMENT& segment) {
        int rank = 0;
        for (const tagSEGMENT& other : front) {
            rank += other.order < segment.order ? 1 : 0;
        }
        return rank;
    };

    int dest = 0;
    for (const tagSEGMENT& segment : front) {
        plans_[planCount_++] = Plan{duplex ? segment.order : simplexSlot(segment),
                                    segment.ValidBegin(), segment.ValidEnd(), dest, false};
        dest += segment.ValidCount();
    }
    if (duplex) {
        dest = backSlotStart_;
        for (const tagSEGMENT& segment : back) {
            plans_[planCount_++] =
                Plan{segment.order, segment.ValidBegin(), segment.ValidEnd(), dest, true};
            dest += segment.ValidCount();
        }
    }
}

void CLineDeinterleaver::Decode(const std::uint8_t* raw, std::size_t rawBytes, std::uint8_t* dest,
                                std::size_t destBytes) const {
    // The group loop never reads past the raw line: groups that do not fit copy nothing.
    const std::size_t groupsInLine = rawBytes / static_cast<std::size_t>(groupSize_);
    const std::size_t groups =
        std::min(groupsInLine, static_cast<std::size_t>(std::max(groupCount_, 0)));
    const std::size_t stride = static_cast<std::size_t>(groupSize_);
    for (int p = 0; p < planCount_; ++p) {
        const Plan& plan = plans_[static_cast<std::size_t>(p)];
        const std::size_t begin = static_cast<std::size_t>(plan.validBegin);
        std::size_t end = std::min(static_cast<std::size_t>(plan.validEnd), groups);
        if (end <= begin) {
            continue;
        }
        const std::size_t offset = static_cast<std::size_t>(plan.destOffset);
        if (offset >= destBytes) {
            continue;
        }
        end = std::min(end, begin + (destBytes - offset));
        const std::uint8_t* source =
            raw + begin * stride + static_cast<std::size_t>(plan.groupOffset);
        std::uint8_t* target = dest + offset;
        for (std::size_t s = begin; s < end; ++s) {
            *target++ = *source;
            source += stride;
        }
    }
    if (duplex_) {
        const std::size_t start = static_cast<std::size_t>(backSlotStart_);
        const std::size_t count = static_cast<std::size_t>(backValidCount_);
        if (start < destBytes) {
            std::reverse(dest + start, dest + std::min(start + count, destBytes));
        }
    }
}
