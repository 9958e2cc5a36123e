/*
 * Reads line results files into figures for the whole line and for each station. Read streams each
 * file through ForEachLine, parses every non-blank line with CLineRecordJson::Parse, notes bad
 * lines with AddDamaged, then hands the parsed records to Summarise; Of summarises records already
 * in hand. Summarise orders the records by start time and calls FiguresOf for all of them, and for
 * each station when more than one appears. FiguresOf groups records by serial number to count
 * scanners, first-time passes and retests, and counts NG items by name.
 */
#include "qa/CLineResultsSummary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/CInputFile.h"
#include "qa/CLineRecordJson.h"

namespace {

// Closes the descriptor on every way out.
class CReadDescriptor {
public:
    explicit CReadDescriptor(int fd) : fd_(fd) {}
    ~CReadDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    CReadDescriptor(const CReadDescriptor&) = delete;
    CReadDescriptor& operator=(const CReadDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void FailSummary(const std::filesystem::path& file, const std::string& why) {
    throw std::runtime_error(file.string() + ": " + why);
}

bool Blank(const std::string& line) {
    // Only spaces, tabs and carriage returns count as blank, so an empty line or one holding just
    // "\r" is skipped rather than reported as damaged.
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

// Reads the file line by line, in pieces, so that a file of many thousand records is never
// held whole; `take` gets each line (without its line end) and its number, or an empty
// line and true for one that was too long to keep.
template <typename Take>
void ForEachLine(const std::filesystem::path& file, Take take) {
    // O_NONBLOCK: a FIFO without a writer must not stall the open; it is refused below.
    int fd = -1;
    do {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ENOENT gets its own wording; every other error gives the system's text.
        FailSummary(file, errno == ENOENT ? "the file does not exist" : std::strerror(errno));
    }
    CReadDescriptor descriptor(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        FailSummary(file, std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        FailSummary(file, CInputFile::DescribeType(info.st_mode));
    }
    std::string line;
    bool tooLong = false;
    std::size_t number = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailSummary(file, std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        const char* from = buffer;
        const char* const end = buffer + got;
        while (from < end) {
            const char* newline = static_cast<const char*>(std::memchr(from, '\n', end - from));
            const char* const stop = newline != nullptr ? newline : end;
            if (!tooLong) {
                // Once a line passes kLongestLine its text is dropped and the rest of it up to the
                // next newline is skipped, so memory stays bounded.
                if (line.size() + (stop - from) > CLineResultsSummary::kLongestLine) {
                    tooLong = true;
                    line.clear();
                } else {
                    line.append(from, stop);
                }
            }
            // No newline is left in the buffer, so the line goes on in the next read and line
            // keeps what it has so far.
            if (newline == nullptr) {
                break;
            }
            // Numbers count from 1 and include blank and too-long lines, so they match a text
            // editor's line numbers.
            take(line, ++number, tooLong);
            line.clear();
            tooLong = false;
            from = newline + 1;
        }
    }
    // A last line without its line end: a record written whole still counts.
    if (!line.empty() || tooLong) {
        take(line, ++number, tooLong);
    }
}

}  // namespace

double CLineResultsSummary::Figures::FirstPassYield() const {
    // The share of distinct scanners whose first record passed, or 0 when there are no scanners.
    // Example: 8 of 10 gives 0.8.
    return scanners > 0 ? static_cast<double>(passedFirstTime) / scanners : 0.0;
}

CLineResultsSummary CLineResultsSummary::Read(const std::vector<std::filesystem::path>& files) {
    CLineResultsSummary summary;
    std::vector<CLineRecord> records;
    for (const std::filesystem::path& file : files) {
        ForEachLine(file, [&](const std::string& line, std::size_t number, bool tooLong) {
            if (tooLong) {
                // Damaged lines are counted rather than thrown, so one bad line does not stop the
                // summary.
                summary.AddDamaged(file, number, "a line longer than any record");
                return;
            }
            if (Blank(line)) {
                return;
            }
            std::string why;
            if (auto record = CLineRecordJson::Parse(line, why)) {
                records.push_back(std::move(*record));
            } else {
                summary.AddDamaged(file, number, std::move(why));
            }
        });
    }
    // Records from all the files are summarised together, so a scanner tested at two stations is
    // one scanner with two outcomes in the line's figures.
    summary.Summarise(std::move(records));
    return summary;
}

void CLineResultsSummary::AddDamaged(const std::filesystem::path& file, std::size_t line,
                                     std::string reason) {
    // Every damaged line is counted, but only the first kDamagedKept keep their place and reason.
    ++damagedCount_;
    if (damaged_.size() < kDamagedKept) {
        damaged_.push_back({file, line, std::move(reason)});
    }
}

CLineResultsSummary CLineResultsSummary::Of(std::vector<CLineRecord> records) {
    CLineResultsSummary summary;
    summary.Summarise(std::move(records));
    return summary;
}

void CLineResultsSummary::Summarise(std::vector<CLineRecord> records) {
    // The files of several stations are read one after the other: the order of testing is
    // the order of the start times (a stable sort keeps a file's order among equal times).
    std::stable_sort(records.begin(), records.end(),
                     [](const CLineRecord& a, const CLineRecord& b) { return a.start < b.start; });
    std::vector<const CLineRecord*> all;
    std::map<std::string, std::vector<const CLineRecord*>> byStation;
    for (const CLineRecord& record : records) {
        all.push_back(&record);
        byStation[record.station].push_back(&record);
    }
    all_ = FiguresOf(all);
    stations_.clear();
    // With a single station its figures would equal all_, so stations_ stays empty.
    if (byStation.size() > 1) {
        for (const auto& [station, stationRecords] : byStation) {
            stations_[station] = FiguresOf(stationRecords);
        }
    }
}

CLineResultsSummary::Figures CLineResultsSummary::FiguresOf(
    const std::vector<const CLineRecord*>& records) {
    Figures figures;
    figures.records = static_cast<int>(records.size());
    // By serial number, in the order of each serial number's first record.
    std::vector<Retest> scanners;
    std::map<std::string, std::size_t> indexOf;
    std::map<std::string, int> failures;
    for (const CLineRecord* record : records) {
        const Outcome outcome{record->station, record->passed};
        // A record without a serial number cannot be matched, so each one counts as a scanner of
        // its own with one outcome.
        if (record->serial.empty()) {
            scanners.push_back({"", {outcome}});
        } else {
            // emplace inserts only the first time a serial appears, and the stored index sends
            // later records to the same entry. Example: serials A, B, A give two scanners, with A
            // holding the first and third outcomes.
            const auto [found, added] = indexOf.emplace(record->serial, scanners.size());
            if (added) {
                scanners.push_back({record->serial, {outcome}});
            } else {
                scanners[found->second].outcomes.push_back(outcome);
            }
        }
        for (const CLineResultItem& item : record->items) {
            if (item.outcome == "NG") {
                ++failures[item.name];
            }
        }
    }
    figures.scanners = static_cast<int>(scanners.size());
    for (Retest& scanner : scanners) {
        // Outcomes are in start-time order, so front is the scanner's first test.
        if (scanner.outcomes.front().passed) {
            ++figures.passedFirstTime;
        }
        // A scanner counts as retested when it has more than one record, whatever their outcomes.
        if (scanner.outcomes.size() > 1) {
            figures.retests.push_back(std::move(scanner));
        }
    }
    for (const auto& [item, count] : failures) {
        figures.failures.push_back({item, count});
    }
    // Most failures come first; among equal counts the map's name order is kept.
    std::stable_sort(
        figures.failures.begin(), figures.failures.end(),
        [](const ItemFailures& a, const ItemFailures& b) { return a.count > b.count; });
    return figures;
}
