#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Searches for the paper's edges in one 8-bit line (a column profile of a sheet scan).
// A step of more than the threshold between the samples span before and span after a
// position is an edge; polarity 0 looks for a rise towards the end of the line, 1 for a
// fall (another polarity finds nothing). Hits and failures are logged.
class CEdgeSearch {
public:
    using LogWriter = std::function<void(const std::string& line)>;

    struct Line {
        const std::uint8_t* samples;
        std::size_t count;
        int polarity;
    };

    explicit CEdgeSearch(LogWriter log = {}) : log_(std::move(log)) {}

    // The position of the top edge (the first step from the start, plus span); 0 when there
    // is none or the line is shorter than 2 x span + 1.
    int TopEdge(const Line& line, int threshold, int margin, int span) const;
    // The distance of the bottom edge from the end of the line; 0 when there is none.
    int BottomEdge(const Line& line, int threshold, int margin, int span) const;
    // The mean of the two lines' results (a failure counts as 0).
    int TopEdge(const Line& first, const Line& second, int threshold, int margin, int span) const;
    int BottomEdge(const Line& first, const Line& second, int threshold, int margin,
                   int span) const;

private:
    void Log(const std::string& line) const;

    LogWriter log_;
};
