/*
 * Registers the `report` command, which reads the scanner's health through a health collector and
 * writes the result as one HTML page. The handler checks the output name's extension and opens the
 * output file before it asks the scanner anything. It then collects the report, renders it to
 * HTML, writes and commits the file, and prints the file name and verdict both as JSON fields and
 * as a line of text. The command takes exactly one argument and carries the level requirement
 * offered for the health action.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "base/LevelAction.h"
#include "cli/CCtlArguments.h"
#include "cli/CCtlContext.h"
#include "cli/CCtlOutputFile.h"
#include "cli/CCtlUsageError.h"
#include "cli/CtlCommands.h"
#include "health/CHealthCollector.h"
#include "report/CHealthReportPage.h"

namespace ctl {

namespace {

void WriteHealthReport(CCtlContext& context, const CCtlArguments& arguments) {
    const std::filesystem::path target(arguments.At(0));
    std::string extension = target.extension().string();
    // The extension is lowered byte by byte, so OUT.HTML and page.Htm pass the check below.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A name with no extension gives an empty string here and is refused like any other.
    if (extension != ".html" && extension != ".htm") {
        throw CCtlUsageError("'" + target.string() + "': the report is a web page (OUT.html)");
    }
    // Opened before the scanner is asked anything, so that a path that cannot be written
    // fails at once.
    CCtlOutputFile out(target);

    CScannerCorvid& scanner = context.Scanner();
    const CCtlEnvironment& environment = context.Environment();
    CHealthCollector collector(
        scanner, {environment.toolIni, environment.checkerIni, context.Options().device == "sim"});
    const CHealthReport report = collector.Collect();

    const std::string page = CHealthReportPage::Html(report);
    out.Write({reinterpret_cast<const Byte*>(page.data()), page.size()});
    // Commit follows the complete Write, so the target appears only once the whole page is in it.
    out.Commit();
    // The verdict is given twice: as a key for the JSON field and as readable text in the message.
    const std::string verdict = Health::StateKey(report.Verdict());
    context.Print({{"file", target.string()}, {"verdict", verdict}},
                  "Health report written to " + target.string() +
                      " (verdict: " + Health::StateText(report.Verdict()) + ").\n");
}

}  // namespace

// Minimum and maximum argument counts are both 1, so exactly one OUT path is required.
std::vector<CCtlCommand> ReportCommands() {
    std::vector<CCtlCommand> commands = {
        {{"report"},
         "OUT.html",
         "write the scanner's health report as one web page",
         "Reads the scanner as `health` does (reads only; a setting a reference read needs\n"
         "is put back) and writes one self-contained HTML page: the verdict, the\n"
         "attributes table, the white and black levels across the line of each side and\n"
         "colour (raw and shaded) as line plots, the LED drives against their highest as\n"
         "bars, and the error log by code. The pictures are PNG inside the page (data:\n"
         "URIs) and the style is inline: the page needs no network and no file beside it.\n"
         "Every text from the scanner is escaped. OUT.html appears whole or not at all.\n"
         "Exit status 0 once the page is written, whatever the verdict (`health` exits\n"
         "by the verdict). JSON: file, verdict.",
         {},
         1,
         1,
         WriteHealthReport}};
    // back() is the command just built, so this must stay after the vector is filled.
    commands.back().level = CCtlLevelRequirement::Offering(LevelAction::Health);
    return commands;
}

}  // namespace ctl
