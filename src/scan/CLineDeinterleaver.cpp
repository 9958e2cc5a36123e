/*
 * Rebuilds one decoded scan line from one raw line in two passes. First the interleaved groups are
 * split into one byte stream per sample position, using SSSE3 shuffles for runs of sixteen groups
 * and a plain loop for the rest. Then each segment's valid run is copied from its stream to its
 * place in the line. The constructor fixes these copies once as plans, and both Decode and
 * UntouchedRanges bound them through GroupsIn and ClampedSpan, so they agree for short raw lines
 * and short destinations.
 */
#include "scan/CLineDeinterleaver.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Splits the first `groups` groups of G interleaved bytes into G streams: stream o holds
// byte o of every group.
template <int G>
void SplitScalar(const std::uint8_t* raw, std::size_t from, std::size_t groups,
                 std::uint8_t* const* out) {
    // Starts at from, so groups the shuffle path already split are not written again.
    for (std::size_t s = from; s < groups; ++s) {
        for (int o = 0; o < G; ++o) {
            out[o][s] = raw[s * G + static_cast<std::size_t>(o)];
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen groups at a time: G loads of 16 bytes, and for every stream one byte shuffle per
// load that picks that stream's bytes into place.
template <int G>
struct ShuffleMasks {
    // bytes[o][v] takes stream o's bytes from load v; 0x80 makes the shuffle write zero in that
    // lane, so each of the 16 lanes is filled by exactly one load.
    alignas(16) std::uint8_t bytes[G][G][16];
    ShuffleMasks() {
        for (int o = 0; o < G; ++o) {
            for (int v = 0; v < G; ++v) {
                for (int k = 0; k < 16; ++k) {
                    // Byte o of group k sits at o + G k in the block: for G = 3, o = 1, k = 5 that
                    // is 16, lane 0 of load 1.
                    const int position = o + G * k;
                    bytes[o][v][k] =
                        position / 16 == v ? static_cast<std::uint8_t>(position % 16) : 0x80;
                }
            }
        }
    }
};

template <int G>
__attribute__((target("ssse3"))) std::size_t SplitSsse3(const std::uint8_t* raw, std::size_t groups,
                                                        std::uint8_t* const* out) {
    // Built once for each G; alignas keeps every 16-byte mask aligned for the aligned load below.
    static const ShuffleMasks<G> masks;
    std::size_t s = 0;
    // Only whole runs of sixteen groups, so the loads never read past groups x G bytes; the
    // returned count is where the scalar loop resumes.
    for (; s + 16 <= groups; s += 16) {
        const std::uint8_t* block = raw + s * G;
        __m128i in[G];
        for (int v = 0; v < G; ++v) {
            in[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * v));
        }
        for (int o = 0; o < G; ++o) {
            __m128i picked = _mm_setzero_si128();
            for (int v = 0; v < G; ++v) {
                const __m128i mask =
                    _mm_load_si128(reinterpret_cast<const __m128i*>(masks.bytes[o][v]));
                picked = _mm_or_si128(picked, _mm_shuffle_epi8(in[v], mask));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[o] + s), picked);
        }
    }
    return s;
}

bool HasSsse3() {
    // Checked once and cached, since Split asks for it on every line.
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

template <int G>
void Split(const std::uint8_t* raw, std::size_t groups, std::uint8_t* const* out) {
    std::size_t done = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (HasSsse3()) {
        done = SplitSsse3<G>(raw, groups, out);
    }
#endif
    SplitScalar<G>(raw, done, groups, out);
}

}  // namespace

CLineDeinterleaver::CLineDeinterleaver(const CSegmentLayout& layout, int width, bool duplex)
    : groupSize_(duplex ? 6 : 3), groupCount_((duplex ? 2 * width : width) / 3), duplex_(duplex) {
    const CSegmentLayout::Side& front = layout.Front();
    const CSegmentLayout::Side& back = layout.Back();
    // The back slot begins after the front's full raw length, dummy pixels included.
    backSlotStart_ = CSegmentLayout::RawLength(front);
    backValidCount_ = CSegmentLayout::ValidCount(back);

    // In simplex only the front samples are sent, ranked by their order numbers.
    auto simplexSlot = [&front](const tagSEGMENT& segment) {
        // Counts the front segments with a lower order, so orders 3, 1, 5 give group positions 1,
        // 0, 2.
        int rank = 0;
        for (const tagSEGMENT& other : front) {
            rank += other.order < segment.order ? 1 : 0;
        }
        return rank;
    };

    // Each side's valid runs are packed one after another from the slot start, in the order the
    // segments are listed.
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

std::size_t CLineDeinterleaver::GroupsIn(std::size_t rawBytes) const {
    // The group loop never reads past the raw line: groups that do not fit copy nothing.
    return std::min(rawBytes / static_cast<std::size_t>(groupSize_),
                    static_cast<std::size_t>(std::max(groupCount_, 0)));
}

CLineDeinterleaver::Span CLineDeinterleaver::ClampedSpan(const Plan& plan, std::size_t groups,
                                                         std::size_t destBytes) const {
    const std::size_t begin = static_cast<std::size_t>(plan.validBegin);
    // Group indexes double as byte offsets into a stream, because a stream holds one byte per
    // group.
    std::size_t end = std::min(static_cast<std::size_t>(plan.validEnd), groups);
    const std::size_t offset = static_cast<std::size_t>(plan.destOffset);
    if (end <= begin || offset >= destBytes) {
        return {};
    }
    // With validBegin 10, validEnd 50, 40 groups, destOffset 95 and destBytes 100, end becomes 40
    // and then 15, so 5 bytes land at 95.
    end = std::min(end, begin + (destBytes - offset));
    return {begin, end - begin, offset};
}

void CLineDeinterleaver::Decode(const std::uint8_t* raw, std::size_t rawBytes, std::uint8_t* dest,
                                std::size_t destBytes) const {
    const std::size_t groups = GroupsIn(rawBytes);
    // First every segment's samples into a stream of their own, then each segment's image
    // pixels from its stream to their place in the line.
    thread_local std::vector<std::uint8_t> scratch;
    // thread_local gives each thread one scratch buffer that is reused from line to line; stream o
    // starts at o x groups.
    scratch.resize(groups * static_cast<std::size_t>(groupSize_));
    std::uint8_t* streams[6] = {};
    for (int o = 0; o < groupSize_; ++o) {
        streams[o] = scratch.data() + static_cast<std::size_t>(o) * groups;
    }
    if (groupSize_ == 6) {
        Split<6>(raw, groups, streams);
    } else {
        Split<3>(raw, groups, streams);
    }
    for (int p = 0; p < planCount_; ++p) {
        const Plan& plan = plans_[static_cast<std::size_t>(p)];
        const Span span = ClampedSpan(plan, groups, destBytes);
        if (span.count > 0) {
            std::memcpy(dest + span.offset, streams[plan.groupOffset] + span.begin, span.count);
        }
    }
    // This runs after the copies, so the back side's runs, laid out in segment order, are mirrored
    // as a whole.
    if (duplex_) {
        const std::size_t start = static_cast<std::size_t>(backSlotStart_);
        const std::size_t count = static_cast<std::size_t>(backValidCount_);
        if (start < destBytes) {
            std::reverse(dest + start, dest + std::min(start + count, destBytes));
        }
    }
}

std::vector<std::pair<std::size_t, std::size_t>> CLineDeinterleaver::UntouchedRanges(
    std::size_t rawBytes, std::size_t destBytes) const {
    // The same bounds as Decode's copies; its reversal of the back slot only moves bytes
    // inside that slot, so clearing beforehand is the same as clearing the whole line.
    const std::size_t groups = GroupsIn(rawBytes);
    std::vector<std::pair<std::size_t, std::size_t>> written;
    for (int p = 0; p < planCount_; ++p) {
        const Span span = ClampedSpan(plans_[static_cast<std::size_t>(p)], groups, destBytes);
        if (span.count > 0) {
            written.emplace_back(span.offset, span.offset + span.count);
        }
    }
    std::sort(written.begin(), written.end());
    std::vector<std::pair<std::size_t, std::size_t>> untouched;
    // at is the end of everything written so far; for example, runs [0,100) and [150,200) with
    // destBytes 250 leave [100,150) and [200,250).
    std::size_t at = 0;
    for (const auto& [first, last] : written) {
        if (first > at) {
            untouched.emplace_back(at, first);
        }
        // max keeps at from moving back when a run lies inside an earlier one.
        at = std::max(at, last);
    }
    if (at < destBytes) {
        untouched.emplace_back(at, destBytes);
    }
    return untouched;
}
