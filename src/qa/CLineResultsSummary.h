#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "qa/CLineRecord.h"

// What the line results files say about a line: how many scanners were tested, how many
// passed on their first record, which items fail most, and which scanners came back.
// A line that is not a whole record (a writer that died half-way, an edit by hand) is left
// out and reported by file and line number; it never stops the reading.
class CLineResultsSummary {
public:
    struct ItemFailures {
        std::string item;
        int count = 0;
    };
    struct Outcome {
        std::string station;
        bool passed = false;
    };
    // A serial number with more than one record, its outcomes in the order they were tested.
    struct Retest {
        std::string serial;
        std::vector<Outcome> outcomes;
    };
    struct Figures {
        // Distinct serial numbers; a record without one counts as a scanner of its own.
        int scanners = 0;
        int records = 0;
        // Scanners whose first record passed.
        int passedFirstTime = 0;
        // NG outcomes by item name, most frequent first (then by name).
        std::vector<ItemFailures> failures;
        std::vector<Retest> retests;

        // The share of scanners whose first record passed, 0..1; 0 when there are none.
        double FirstPassYield() const;
    };
    struct DamagedLine {
        std::filesystem::path file;
        std::size_t line = 0;  // from 1
        std::string reason;
    };

    // Reads the files in the order given. Throws std::runtime_error naming the file when one
    // cannot be read at all (missing, a folder, unreadable).
    static CLineResultsSummary Read(const std::vector<std::filesystem::path>& files);
    // The summary of records already in memory (for windows that keep their own).
    static CLineResultsSummary Of(std::vector<CLineRecord> records);

    const Figures& All() const { return all_; }
    // By station name, filled only when the records come from more than one station.
    const std::map<std::string, Figures>& Stations() const { return stations_; }
    // The first kDamagedKept damaged lines, in file and line order.
    const std::vector<DamagedLine>& Damaged() const { return damaged_; }
    // Every damaged line, also those past the ones kept.
    std::size_t DamagedCount() const { return damagedCount_; }

    // A file of short broken lines (a disk that filled, the wrong file named) would otherwise
    // hold a reason for each of millions of lines; the first ones show what is wrong.
    static constexpr std::size_t kDamagedKept = 100;

    // Lines longer than this are not records this tool writes (a record with every check's
    // items is a few kilobytes); they are reported as damaged without being kept in memory.
    static constexpr std::size_t kLongestLine = 1u << 20;

private:
    void Summarise(std::vector<CLineRecord> records);
    static Figures FiguresOf(const std::vector<const CLineRecord*>& records);

    Figures all_;
    std::map<std::string, Figures> stations_;
    void AddDamaged(const std::filesystem::path& file, std::size_t line, std::string reason);

    std::vector<DamagedLine> damaged_;
    std::size_t damagedCount_ = 0;
};
