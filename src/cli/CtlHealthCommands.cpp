/*
 * Registers the health command, which builds a CHealthReport through a CHealthCollector and prints
 * it twice over, as JSON and as a text table, letting the context choose which one is shown.
 * Health gives the collector the tool and checker INI paths from the environment and asks for a
 * simulated reading when the device option is "sim". HealthText writes a heading line, the
 * verdict, a four-column attribute table and then the advice of each attribute that has some. The
 * command is marked failed for every verdict other than healthy, and only after the report has
 * been printed.
 */
#include <algorithm>
#include <sstream>

#include "Scanner/CScannerCorvid.h"
#include "cli/CCtlArguments.h"
#include "cli/CCtlContext.h"
#include "cli/CtlCommands.h"
#include "health/CHealthCollector.h"
#include "health/HealthJson.h"

namespace ctl {

namespace {

// The table as smartctl -A shows its attributes: one line each, columns padded to the widest
// entry, the advice of what is not healthy listed below.
std::string HealthText(const CHealthReport& report) {
    std::ostringstream text;
    text << report.model;
    // The serial and the sheet count are each left out when absent: an empty serial prints
    // nothing, and the count prints only when the optional holds a value.
    if (!report.serial.empty()) {
        text << " serial " << report.serial;
    }
    if (report.simulated) {
        text << " (simulated)";
    }
    if (report.totalCount) {
        text << ", " << *report.totalCount << " sheets fed";
    }
    text << '\n';
    text << "Health verdict: " << Health::StateText(report.Verdict()) << "\n\n";

    struct Row {
        std::string cells[4];
    };
    // The heading row is the first row, so its words count toward the column widths; an empty
    // value or limit shows as "-".
    std::vector<Row> rows{{{"ATTRIBUTE", "VALUE", "LIMIT", "STATE"}}};
    for (const CHealthAttribute& a : report.attributes) {
        const std::string& value = a.valueText;
        rows.push_back({{a.key, value.empty() ? "-" : value,
                         a.limitText.empty() ? "-" : a.limitText, Health::StateText(a.state)}});
    }
    // Only the first three columns are padded; the state column ends each line and needs no width.
    std::size_t widths[3] = {0, 0, 0};
    for (const Row& row : rows) {
        for (int i = 0; i < 3; ++i) {
            widths[i] = std::max(widths[i], row.cells[i].size());
        }
    }
    for (const Row& row : rows) {
        for (int i = 0; i < 3; ++i) {
            // Each cell is followed by two spaces beyond the widest cell of its column. With a
            // widest key of 9 characters, "ATTRIBUTE" gets 2 spaces and a key of 4 characters gets
            // 7.
            text << row.cells[i] << std::string(widths[i] - row.cells[i].size() + 2, ' ');
        }
        text << row.cells[3] << '\n';
    }
    // The "What to do" heading is written once, before the first attribute with advice; when no
    // attribute has advice, nothing follows the table.
    bool heading = false;
    for (const CHealthAttribute& a : report.attributes) {
        if (a.advice.empty()) {
            continue;
        }
        if (!heading) {
            text << "\nWhat to do:\n";
            heading = true;
        }
        text << "  " << a.key << ": " << a.advice << '\n';
    }
    return text.str();
}

void Health(CCtlContext& context, const CCtlArguments&) {
    CScannerCorvid& scanner = context.Scanner();
    const CCtlEnvironment& environment = context.Environment();
    CHealthCollector collector(
        scanner, {environment.toolIni, environment.checkerIni, context.Options().device == "sim"});
    const CHealthReport report = collector.Collect();
    context.Print(HealthJson::ToJson(report), HealthText(report));
    // Both watch and service needed count as failure here.
    if (report.Verdict() != HealthState::kHealthy) {
        context.SetFailed();
    }
}

}  // namespace

// The two zeros play the part that 1 and 2 play for mem read's "ADDR [1|2|4]": they bound the
// number of words, so health takes no arguments at all.
std::vector<CCtlCommand> HealthCommands() {
    std::vector<CCtlCommand> commands;
    commands.push_back(
        {{"health"},
         "",
         "how worn the scanner is: a verdict and its attributes",
         "Reads the scanner and judges its wear, as smartctl -H -A does for a disk: a\n"
         "verdict (healthy, watch or service needed), then one line per attribute with\n"
         "its value, its limit and its state, and what to do for each that is not\n"
         "healthy. Attributes: LED drive headroom per LED and side; the white level per\n"
         "side and colour against its target; the black level and its noise; sensor\n"
         "uniformity (the weakest column, named); analog gains and offsets against their\n"
         "range; registration and scale values against their adjustments' limits; the\n"
         "error log by code (a hardware error needs service); the total count against the\n"
         "service intervals of the tool INI's section [Health Service Intervals]\n"
         "(name = sheets, none by default); the firmware versions against the checker\n"
         "INI's expected version. It only reads: the reference reads use the values the\n"
         "scanner works with, and its working values are sent back as they were.\n"
         "A part that cannot be read shows as unknown with the reason.\n"
         "Exit status: 0 healthy, 1 watch or service needed (or a command error), 2 usage.\n"
         "JSON: the health report (see the manual: format, verdict, serial, model,\n"
         "firmware, created, simulated, total_count, attributes, lines, leds,\n"
         "error_codes, baseline).",
         {},
         0,
         0,
         Health});
    // The reference reads light the lamps and run the sensor as the adjustments do, and the
    // desktop tool shows the same report at the service level: any key.
    commands.back().level = CCtlLevelRequirement::AtLeast(UserLevel::Service);
    return commands;
}

}  // namespace ctl
