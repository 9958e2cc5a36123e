/*
 * Builds the report as one HTML string: a head with kReportStyle inline, a facts line and a
 * verdict box, the attributes table, the pictures from CHealthPictures as figures, and the error
 * codes as a table. Every text field of the report passes through HtmlText before it is written,
 * whether it lands between tags or inside an attribute. Only numbers, fixed markup and the picture
 * data URIs go in as they are. The helpers in the anonymous namespace each turn one value, one
 * picture or one state into its piece of markup.
 */
#include "report/CHealthReportPage.h"

#include <cstdio>
#include <sstream>

#include "report/CHealthPictures.h"
#include "report/HtmlText.h"

namespace {

const char* const kReportStyle = R"(
body { font-family: sans-serif; margin: 24px; color: #222; background: #fff; }
h1 { font-size: 22px; margin-bottom: 4px; }
h2 { font-size: 17px; margin-top: 28px; border-bottom: 1px solid #ccc; }
.facts { color: #555; font-size: 13px; }
.verdict { display: inline-block; padding: 6px 14px; border-radius: 4px; font-weight: bold;
           font-size: 18px; margin: 10px 0; }
.healthy { background: #d8f0dc; color: #1d6b2c; }
.watch { background: #fbecc6; color: #8a5a00; }
.service { background: #f8d3cf; color: #9b1c12; }
.unknown { background: #e6e6e6; color: #555; }
table { border-collapse: collapse; font-size: 13px; }
th, td { border: 1px solid #ccc; padding: 3px 8px; text-align: left; vertical-align: top; }
th { background: #f2f2f2; }
td.num { text-align: right; }
figure { margin: 12px 0; }
figure img { display: block; border: 1px solid #ddd; }
)";

// An absent value gives an empty cell rather than a number. "%.6g" keeps at most six significant
// digits, so 0.5 stays "0.5" and 1234567 becomes "1.23457e+06".
std::string ReportNumber(const std::optional<double>& value) {
    if (!value) {
        return "";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", *value);
    return text;
}

// The width and height attributes come from the canvas, so the image keeps its drawn size; the alt
// text is the escaped title.
std::string ReportFigure(const CHealthPictures::Picture& picture) {
    return "<figure><img alt=\"" + HtmlText(picture.title) + "\" width=\"" +
           std::to_string(picture.canvas.Width()) + "\" height=\"" +
           std::to_string(picture.canvas.Height()) + "\" src=\"" + picture.canvas.PngDataUri() +
           "\"></figure>\n";
}

// The cell's class is the state key, so the cell takes its colour from the kReportStyle rule of
// that name.
std::string ReportStateCell(HealthState state) {
    const std::string key = Health::StateKey(state);
    return "<td class=\"" + key + "\">" + HtmlText(Health::StateText(state)) + "</td>";
}

}  // namespace

std::string CHealthReportPage::Html(const CHealthReport& report) {
    const HealthState verdict = report.Verdict();
    std::ostringstream page;
    page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<title>Health report " << HtmlText(report.serial) << "</title>\n"
         << "<style>" << kReportStyle << "</style>\n</head>\n<body>\n";
    // Missing facts read "unknown" instead of leaving a gap: an empty serial number and an absent
    // sheet count both do.
    page << "<h1>Scanner health report</h1>\n<div class=\"facts\">" << HtmlText(report.model)
         << (report.simulated ? " (simulated scanner)" : "") << " &middot; serial number "
         << HtmlText(report.serial.empty() ? "unknown" : report.serial) << " &middot; firmware "
         << HtmlText(report.firmware) << " &middot; sheets fed "
         << (report.totalCount ? std::to_string(*report.totalCount) : std::string("unknown"))
         << " &middot; made " << HtmlText(report.created);
    // The baseline is named only when the report has one, and its sheet count only when that is
    // known as well.
    if (!report.baselineCreated.empty()) {
        page << " &middot; compared with the report of " << HtmlText(report.baselineCreated);
        if (report.baselineTotalCount) {
            page << " at " << *report.baselineTotalCount << " sheets";
        }
    }
    page << "</div>\n<div class=\"verdict " << Health::StateKey(verdict)
         << "\">Verdict: " << HtmlText(Health::StateText(verdict)) << "</div>\n";

    page << "<h2>Attributes</h2>\n<table>\n<tr><th>Attribute</th><th>Side</th><th>Colour</th>"
            "<th>Value</th><th>Limit</th><th>State</th><th>Change per 1000 sheets</th>"
            "<th>Sheets left</th><th>What to do</th></tr>\n";
    for (const CHealthAttribute& a : report.attributes) {
        // A ready-made valueText wins; otherwise the number is formatted and the unit follows
        // after a space.
        const std::string value = a.valueText.empty()
                                      ? ReportNumber(a.value) + (a.unit.empty() ? "" : " " + a.unit)
                                      : a.valueText;
        page << "<tr><td>" << HtmlText(a.name) << "</td><td>" << HtmlText(a.side) << "</td><td>"
             << HtmlText(a.colour) << "</td><td class=\"num\">" << HtmlText(value) << "</td><td>"
             << HtmlText(a.limitText) << "</td>" << ReportStateCell(a.state) << "<td class=\"num\">"
             << HtmlText(ReportNumber(a.changePer1000)) << "</td><td class=\"num\">"
             << HtmlText(ReportNumber(a.sheetsLeft)) << "</td><td>" << HtmlText(a.advice)
             << "</td></tr>\n";
    }
    page << "</table>\n";

    page << "<h2>Levels across the line</h2>\n";
    // The page's pictures are drawn without a translator, so their texts stay English like the
    // rest of the page.
    for (const CHealthPictures::Picture& picture : CHealthPictures::LineLevels(report)) {
        page << ReportFigure(picture);
    }
    page << "<h2>LED headroom</h2>\n" << ReportFigure(CHealthPictures::LedHeadroom(report));
    page << "<h2>Error log by code</h2>\n" << ReportFigure(CHealthPictures::ErrorCodes(report));
    page << "<table>\n<tr><th>Code</th><th>Records</th><th>Newest</th><th>Hardware error</th>"
            "</tr>\n";
    for (const CHealthErrorCode& code : report.errorCodes) {
        // The count is a number and goes in unescaped; the hardware flag becomes yes or no.
        page << "<tr><td>" << HtmlText(code.code) << "</td><td class=\"num\">" << code.count
             << "</td><td>" << HtmlText(code.newestTime) << "</td><td>"
             << (code.hardware ? "yes" : "no") << "</td></tr>\n";
    }
    page << "</table>\n</body>\n</html>\n";
    return page.str();
}
