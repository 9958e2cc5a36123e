// Line results files lie on a folder the stations of a line share, and may be cut by a
// writer that died or edited by hand: any bytes must be summarised without a crash, a line
// that is no record reported rather than stopping the reading, and every record read must
// write back into a line that reads as the same record.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "FuzzInputFile.h"
#include "qa/CLineRecordJson.h"
#include "qa/CLineResultsSummary.h"

namespace {

bool Same(const CLineRecord& a, const CLineRecord& b) {
    if (a.station != b.station || a.serial != b.serial || a.revision != b.revision ||
        a.toolVersion != b.toolVersion || a.start != b.start || a.end != b.end ||
        a.passed != b.passed || a.items.size() != b.items.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        const CLineResultItem& x = a.items[i];
        const CLineResultItem& y = b.items[i];
        if (x.name != y.name || x.value != y.value || x.low != y.low || x.high != y.high ||
            x.outcome != y.outcome) {
            return false;
        }
    }
    return true;
}

void CheckFigures(const CLineResultsSummary::Figures& figures) {
    if (figures.passedFirstTime > figures.scanners || figures.scanners > figures.records ||
        figures.FirstPassYield() < 0 || figures.FirstPassYield() > 1) {
        __builtin_trap();
    }
    for (const auto& retest : figures.retests) {
        if (retest.outcomes.size() < 2) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzInputFile file("results.jsonl");
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::size_t records = 0;
    std::size_t lines = 0;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string_view line = text.substr(from, end - from);
        from = end + 1;
        ++lines;
        std::string why;
        const auto record = CLineRecordJson::Parse(line, why);
        if (!record) {
            if (why.empty()) {
                __builtin_trap();
            }
            continue;
        }
        ++records;
        std::string again;
        const auto written = CLineRecordJson::Parse(CLineRecordJson::ToLine(*record), again);
        if (!written || !Same(*record, *written)) {
            __builtin_trap();
        }
    }

    CLineResultsSummary summary;
    try {
        summary = CLineResultsSummary::Read({file.Write(data, size)});
    } catch (const std::runtime_error&) {
        __builtin_trap();  // a regular file of this user is always read
    }
    CheckFigures(summary.All());
    for (const auto& [station, figures] : summary.Stations()) {
        CheckFigures(figures);
    }
    if (static_cast<std::size_t>(summary.All().records) != records ||
        summary.Damaged().size() > lines) {
        __builtin_trap();
    }
    return 0;
}
