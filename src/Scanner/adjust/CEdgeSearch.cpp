/*
 * Finds a sheet's edges by comparing the samples span before and span after each candidate
 * position. TopEdge scans forward from margin + 2, and BottomEdge scans backwards from the end
 * less margin; each takes the first step above the threshold. The two-line overloads average the
 * single-line results. Log lines go through the optional writer and are dropped when none was
 * given.
 */
#include "Scanner/adjust/CEdgeSearch.h"

#include <cstdio>

namespace {

std::string FormatEdge(const char* format, int position, int difference) {
    char text[96];
    // snprintf cuts a line longer than 95 characters to fit the buffer.
    std::snprintf(text, sizeof text, format, position, difference);
    return text;
}

// The step across position i; positions whose span reaches past the line have none.
bool Step(const CEdgeSearch::Line& line, long long i, int span, bool rising, int& difference) {
    if (i - span < 0 || i + span >= static_cast<long long>(line.count)) {
        return false;
    }
    const int before = line.samples[i - span];
    const int after = line.samples[i + span];
    difference = rising ? after - before : before - after;
    return true;
}

}  // namespace

void CEdgeSearch::Log(const std::string& line) const {
    if (log_) {
        log_(line);
    }
}

int CEdgeSearch::TopEdge(const Line& line, int threshold, int margin, int span) const {
    const long long n = static_cast<long long>(line.count);
    if (n < 2LL * span + 1) {
        return 0;
    }
    if (line.polarity == 0 || line.polarity == 1) {
        for (long long i = margin + 2; i < n - margin; ++i) {
            int difference = 0;
            if (Step(line, i, span, line.polarity == 0, difference) && difference > threshold) {
                Log(FormatEdge("SearchTopEdge found an edge %d(diff = %d).\n", static_cast<int>(i),
                           difference));
                // The answer lies span past the match: a step found at i = 40 with span 3 answers
                // 43.
                return static_cast<int>(i + span);
            }
        }
    }
    Log("SearchTopEdge failed\n");
    return 0;
}

int CEdgeSearch::BottomEdge(const Line& line, int threshold, int margin, int span) const {
    const long long n = static_cast<long long>(line.count);
    if (n < 2LL * span + 1) {
        return 0;
    }
    if (line.polarity == 0 || line.polarity == 1) {
        for (long long i = n - margin - 1; i >= margin; --i) {
            int difference = 0;
            // Seen from the end of the line: polarity 0 is a fall towards the end.
            if (Step(line, i, span, line.polarity == 1, difference) && difference > threshold) {
                Log(FormatEdge("SearchBtmEdge found an edge %d(diff = %d).\n", static_cast<int>(i),
                           difference));
                // The answer is the distance from the end and has no span added: a step at i = 90
                // in a 100-sample line answers 10.
                return static_cast<int>(n - i);
            }
        }
    }
    Log("SearchTopEdge failed\n");
    return 0;
}

int CEdgeSearch::TopEdge(const Line& first, const Line& second, int threshold, int margin,
                         int span) const {
    // A line without an edge counts as 0 and halves the other's result: 40 and a failure give 20.
    return (TopEdge(first, threshold, margin, span) + TopEdge(second, threshold, margin, span)) / 2;
}

int CEdgeSearch::BottomEdge(const Line& first, const Line& second, int threshold, int margin,
                            int span) const {
    return (BottomEdge(first, threshold, margin, span) +
            BottomEdge(second, threshold, margin, span)) /
           2;
}
