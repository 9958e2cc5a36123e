/*
 * Implements the `results` command, which reads one or more line results files into a summary and
 * prints its figures as JSON and as text. The same two helpers format the overall figures and each
 * station's figures. The text helper takes an indent, so station sections nest under their
 * heading. Damaged lines follow: the listed ones with file, line and reason, then a count of those
 * beyond the listed set. The JSON and the text are built side by side and handed to the context's
 * Print together.
 */
#include <cstdio>
#include <limits>
#include <sstream>

#include "cli/CCtlArguments.h"
#include "cli/CCtlContext.h"
#include "cli/CtlCommands.h"
#include "cli/CtlText.h"
#include "qa/CLineResultsSummary.h"

namespace ctl {

namespace {

// Formats a 0..1 share as a percentage with one decimal, e.g. 0.875 gives "87.5 %".
std::string Percent(double share) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f %%", share * 100.0);
    return text;
}

std::string OutcomeWord(bool passed) {
    return passed ? "pass" : "fail";
}

// Failures keep the summary's order, and each retest lists its outcomes in the order stored, with
// the verdict as the word pass or fail.
nlohmann::json FiguresJson(const CLineResultsSummary::Figures& figures) {
    nlohmann::json failures = nlohmann::json::array();
    for (const auto& failure : figures.failures) {
        failures.push_back({{"item", failure.item}, {"count", failure.count}});
    }
    nlohmann::json retests = nlohmann::json::array();
    for (const auto& retest : figures.retests) {
        nlohmann::json outcomes = nlohmann::json::array();
        for (const auto& outcome : retest.outcomes) {
            outcomes.push_back(
                {{"station", outcome.station}, {"verdict", OutcomeWord(outcome.passed)}});
        }
        retests.push_back({{"serial", retest.serial}, {"outcomes", std::move(outcomes)}});
    }
    // first_pass_yield comes from the figures' own FirstPassYield, the same value the text shows
    // as a percentage.
    return {{"scanners", figures.scanners},
            {"records", figures.records},
            {"passed_first_time", figures.passedFirstTime},
            {"first_pass_yield", figures.FirstPassYield()},
            {"failures", std::move(failures)},
            {"retests", std::move(retests)}};
}

// Text counterpart of FiguresJson; every string that comes from the files passes through Printable
// before it is written.
void FiguresText(std::ostream& text, const CLineResultsSummary::Figures& figures,
                 const std::string& indent) {
    // The yield line names its base, e.g. 7 of 8 scanners passing first time gives "87.5 % (7 of
    // 8)".
    text << indent << "Scanners tested:  " << figures.scanners << '\n'
         << indent << "Records:          " << figures.records << '\n'
         << indent << "First-pass yield: " << Percent(figures.FirstPassYield()) << " ("
         << figures.passedFirstTime << " of " << figures.scanners << ")\n";
    if (figures.failures.empty()) {
        text << indent << "Failures per item: none\n";
    } else {
        text << indent << "Failures per item:\n";
        for (const auto& failure : figures.failures) {
            char count[16];
            // Counts are right-aligned in six columns and followed by two spaces, e.g. 12 becomes
            // "    12  ", so the item names line up.
            std::snprintf(count, sizeof count, "%6d  ", failure.count);
            text << indent << count << Printable(failure.item) << '\n';
        }
    }
    if (figures.retests.empty()) {
        text << indent << "Retested: none\n";
    } else {
        text << indent << "Retested:\n";
        for (const auto& retest : figures.retests) {
            text << indent << "  " << Printable(retest.serial) << ':';
            // The separator starts as a space and becomes ", " after the first outcome, giving
            // e.g. "SN1: fail (A), pass (B)".
            const char* separator = " ";
            for (const auto& outcome : retest.outcomes) {
                text << separator << OutcomeWord(outcome.passed) << " ("
                     << Printable(outcome.station) << ')';
                separator = ", ";
            }
            text << '\n';
        }
    }
}

void Results(CCtlContext& context, const CCtlArguments& arguments) {
    // Every argument is a file name; the command's minimum of one argument means the list is never
    // empty.
    std::vector<std::filesystem::path> files;
    for (std::size_t i = 0; i < arguments.Count(); ++i) {
        files.emplace_back(arguments.At(i));
    }
    const CLineResultsSummary summary = CLineResultsSummary::Read(files);

    nlohmann::json result = FiguresJson(summary.All());
    std::ostringstream text;
    FiguresText(text, summary.All(), "");
    nlohmann::json stations = nlohmann::json::object();
    // Station sections follow the overall figures, in the order the summary's station map yields
    // them.
    for (const auto& [station, figures] : summary.Stations()) {
        stations[station] = FiguresJson(figures);
        text << "Station " << Printable(station) << ":\n";
        FiguresText(text, figures, "  ");
    }
    result["stations"] = std::move(stations);
    nlohmann::json damaged = nlohmann::json::array();
    // The heading is written only when at least one line was damaged; the JSON array is present
    // either way, empty if none.
    if (summary.DamagedCount() > 0) {
        text << "Lines that are not whole records (left out): " << summary.DamagedCount() << '\n';
    }
    for (const auto& line : summary.Damaged()) {
        damaged.push_back(
            {{"file", line.file.string()}, {"line", line.line}, {"reason", line.reason}});
        text << "  " << Printable(line.file.string()) << ':' << line.line << ": " << line.reason
             << '\n';
    }
    // Damaged() may hold fewer lines than DamagedCount(); e.g. 130 damaged with 100 listed prints
    // "... and 30 more not listed".
    if (summary.DamagedCount() > summary.Damaged().size()) {
        text << "  ... and " << summary.DamagedCount() - summary.Damaged().size()
             << " more not listed\n";
    }
    result["damaged_lines"] = std::move(damaged);
    // damaged_count counts every damaged line, while damaged_lines holds only the listed ones.
    result["damaged_count"] = summary.DamagedCount();
    context.Print(std::move(result), text.str());
}

}  // namespace

std::vector<CCtlCommand> ResultsCommands() {
    std::vector<CCtlCommand> commands;
    // The maximum argument count is size_t's largest value, so any number of FILEs is taken; no
    // level requirement is set on this command.
    commands.push_back(
        {{"results"},
         "FILE...",
         "summarise line results files",
         "Reads the line results FILEs (JSON Lines, one record per tested scanner, as the\n"
         "checker and the factory window append them) and prints: the scanners tested\n"
         "(distinct serial numbers; a record without one counts as a scanner of its own),\n"
         "the records, the first-pass yield (the share of scanners whose first record\n"
         "passed), the failures per item (NG outcomes by item name, most frequent first) and\n"
         "the retested serial numbers with their outcomes in the order tested (by start\n"
         "time across all FILEs). With records of more than one station the same figures\n"
         "follow per station. A line that is not a whole record is left out and listed by\n"
         "file and line number. The scanner is not touched. Exit status 0 when every FILE\n"
         "was read, failures in it or not; 1 when a FILE cannot be read.\n"
         "JSON: scanners, records, passed_first_time, first_pass_yield (0..1), failures\n"
         "(item, count), retests (serial, outcomes: station, verdict), stations (the same\n"
         "figures by station name), damaged_lines (file, line, reason; the first 100),\n"
         "damaged_count (all of them).",
         {},
         1,
         std::numeric_limits<std::size_t>::max(),
         Results});
    return commands;
}

}  // namespace ctl
