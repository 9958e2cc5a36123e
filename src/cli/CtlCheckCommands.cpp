/*
 * Defines the four "check" commands, which all run through one Check routine that runs one or all
 * of the checker's procedures on the scanner. Check works out the results file and the expected
 * firmware version, and refuses a results file that cannot take a record before it touches the
 * scanner. For the full sequence it then asks for inquiry and hardware state, and runs each
 * selected procedure against one shared CResultSet and status sink. Line items and CMOS data files
 * are gathered across procedures, PrintOutcome prints JSON and text, and the line record is
 * appended last. The interrupt flag is checked between steps; a raised flag ends the run by
 * throwing, so nothing is recorded.
 */
#include <chrono>
#include <memory>
#include <sstream>

#include "Scanner/CScannerCorvid.h"
#include "base/CInterruptFlag.h"
#include "base/CToolIniFile.h"
#include "cli/CCtlArguments.h"
#include "cli/CCtlCheckStatusSink.h"
#include "cli/CCtlContext.h"
#include "cli/CtlCommands.h"
#include "cli/CtlText.h"
#include "device/CCmdError.h"
#include "qa/CCheckerLineRecord.h"
#include "qa/CCheckerStart.h"
#include "qa/CCmosCheckProcedure.h"
#include "qa/CFailedItems.h"
#include "qa/CFinalVerdict.h"
#include "qa/CFirmwareVersionCheckProcedure.h"
#include "qa/CLineResultsFile.h"
#include "qa/CSensorCheckProcedure.h"

namespace ctl {

namespace {

// Selects which procedures Check runs; kAll also adds the start-up queries and the final verdict.
enum class Which { kSensors, kCmos, kFirmware, kAll };

// The version the firmware check expects: --expect, else "Num" of section "MAIN" in the
// checker INI file (Bin/Tool.ini below a program that is not installed, else
// /etc/hxd118tool/Tool.ini).
std::string ExpectedVersion(CCtlContext& context, const CCtlArguments& arguments) {
    // A given --expect is returned as it stands, without reading the checker INI file.
    if (auto given = arguments.Value("--expect")) {
        return *given;
    }
    const auto& checkerIni = context.Environment().checkerIni;
    // With no checker INI configured the expected version is empty.
    if (checkerIni.empty()) {
        return {};
    }
    return CFirmwareVersionCheckProcedure::ExpectedFromIni(checkerIni);
}

// The keys low and high are added only when the item carries them, so an item without limits has
// just name, value and outcome.
nlohmann::json ItemJson(const CLineResultItem& item) {
    nlohmann::json object{{"name", item.name}, {"value", item.value}, {"outcome", item.outcome}};
    if (!item.low.empty()) {
        object["low"] = item.low;
    }
    if (!item.high.empty()) {
        object["high"] = item.high;
    }
    return object;
}

// Fills a JSON object and a text block side by side: result entries, line items (JSON only),
// failed items (text only), verdict or Passed/Failed, then any data files.
void PrintOutcome(CCtlContext& context, const CResultSet& results,
                  const std::vector<CLineResultItem>& items, bool passed,
                  const std::string& verdict, const std::vector<std::filesystem::path>& dataFiles) {
    nlohmann::json entries = nlohmann::json::array();
    std::string text;
    for (const std::string& entry : results.Entries()) {
        std::string name, value;
        // An entry that does not split into name and value is left out of the JSON but still shown
        // in the text.
        if (CResultSet::Split(entry, name, value)) {
            entries.push_back({{"name", name}, {"value", value}});
        }
        text += Printable(entry) + "\n";
    }
    nlohmann::json itemList = nlohmann::json::array();
    for (const CLineResultItem& item : items) {
        itemList.push_back(ItemJson(item));
    }
    // The check's own NG is in the results above; its failed items say why.
    const std::vector<CLineResultItem> failures = results.Failures();
    if (!failures.empty()) {
        text += "NG items:\n";
        for (const CLineResultItem& failure : failures) {
            text += "  " + Printable(CFailedItems::Line(failure)) + "\n";
        }
    }
    nlohmann::json result{{"results", entries}, {"items", itemList}, {"passed", passed}};
    // A verdict replaces the Passed/Failed line; its first line and the rest after the first
    // newline are printed as two separate lines.
    if (!verdict.empty()) {
        result["verdict"] = verdict;
        text += Printable(verdict.substr(0, verdict.find('\n'))) + "\n" +
                Printable(verdict.substr(verdict.find('\n') + 1)) + "\n";
    } else {
        text += passed ? "Passed.\n" : "Failed.\n";
    }
    // The data_files key appears only when some check produced data files.
    if (!dataFiles.empty()) {
        nlohmann::json files = nlohmann::json::array();
        text += "Data files:\n";
        for (const std::filesystem::path& file : dataFiles) {
            files.push_back(file.string());
            text += "  " + Printable(file.string()) + "\n";
        }
        result["data_files"] = std::move(files);
    }
    context.Print(result, text);
}

// Steps run in this order: results file check, scanner setup, start-up queries, procedures,
// verdict, printing, append. Any failed check marks the process failed, and an interrupt throws
// CCmdError.
void Check(CCtlContext& context, const CCtlArguments& arguments, Which which) {
    const CToolIniFile ini(context.Environment().toolIni);
    std::filesystem::path resultsFile;
    // --results wins over the tool INI's file; an empty path from either source means no record is
    // appended.
    if (auto given = arguments.Value("--results")) {
        resultsFile = *given;
    } else {
        resultsFile = CLineResultsFile::FromToolIni(ini);
    }
    // The expected version is looked up only for the firmware check and the full sequence, the two
    // runs that use it.
    const std::string expected = which == Which::kFirmware || which == Which::kAll
                                     ? ExpectedVersion(context, arguments)
                                     : std::string();
    // A file that cannot take the record is found before the scanner is touched, not after
    // a whole check that would then go unrecorded.
    if (!resultsFile.empty()) {
        CLineResultsFile::CheckAppendable(resultsFile);
    }

    CScannerCorvid& scanner = context.Scanner();
    // --verbose is the command line's WRITELOG: the checks write their data files (the CMOS
    // check one per lit colour) into this run's temporary folder.
    scanner.SetVerboseLog(context.Options().verbose);
    std::vector<std::filesystem::path> dataFiles;
    // The start time is taken before any check, so the line record covers the whole run.
    const auto start = std::chrono::system_clock::now();
    CResultSet results;
    CCtlCheckStatusSink sink(context);
    std::vector<CLineResultItem> items;
    // passed starts true and only ever turns false; startFailed makes the run skip every
    // procedure.
    bool passed = true;
    bool startFailed = false;

    // Asked to stop, the run starts no further check and records nothing: a check that never
    // ran is no NG, and a record of it would count as another scanner tested.
    const auto stopIfInterrupted = [&] {
        if (!CInterruptFlag::Raised()) {
            return;
        }
        context.ShowFailure(CCtlContext::InterruptedText());
        context.Err() << (resultsFile.empty()
                              ? std::string("The checks stopped before their end.")
                              : "The checks stopped before their end; nothing was appended to " +
                                    resultsFile.string() + ".")
                      << '\n'
                      << std::flush;
        throw CCmdError(CCtlContext::InterruptedText());
    };
    // Only the full sequence queries the scanner first. An inquiry error is only a notice, while a
    // hardware error becomes an NG item and ends the checks.
    if (which == Which::kAll) {
        const CCheckerStart begin = CCheckerStart::Run(scanner);
        stopIfInterrupted();
        if (!begin.inquiryError.empty()) {
            sink.Notice(begin.inquiryError);
        }
        if (!begin.MayCheck()) {
            sink.Notice(begin.hardwareError);
            items.push_back({"Hardware Error", begin.hardwareError, "", "", "NG"});
            passed = false;
            startFailed = true;
        }
    }
    if (!startFailed) {
        // All procedures share one result set, sink, INI and the scanner's wait clock, so every
        // result entry lands in the results later given to the verdict and PrintOutcome.
        const CCheckProcedure::Context checkContext{results, sink, ini, scanner.WaitClock()};
        std::vector<std::unique_ptr<CCheckProcedure>> checks;
        if (which == Which::kSensors || which == Which::kAll) {
            checks.push_back(std::make_unique<CSensorCheckProcedure>(checkContext, scanner));
        }
        if (which == Which::kCmos || which == Which::kAll) {
            checks.push_back(std::make_unique<CCmosCheckProcedure>(checkContext, scanner));
        }
        if (which == Which::kFirmware || which == Which::kAll) {
            checks.push_back(
                std::make_unique<CFirmwareVersionCheckProcedure>(checkContext, scanner, expected));
        }
        // Procedures run one after another on this thread in the order sensors, CMOS, firmware; an
        // interrupt raised during one stops the run before the next starts.
        for (const auto& check : checks) {
            check->RunOnThisThread();
            // Only the CMOS procedure yields data files; they are collected before the interrupt
            // check that may then throw.
            if (const auto* cmos = dynamic_cast<const CCmosCheckProcedure*>(check.get())) {
                for (const std::filesystem::path& file : cmos->DataFiles()) {
                    dataFiles.push_back(file);
                }
            }
            stopIfInterrupted();
            for (CLineResultItem& item : check->LineItems()) {
                items.push_back(std::move(item));
            }
            // A check whose own result entry is not OK fails the run, whatever its line items say.
            if (results.LookUp(check->CheckName()) != CResultSet::kOK) {
                passed = false;
            }
        }
        // Any other failing entry in the shared results also fails the run.
        passed = passed && results.AllPass();
    }
    // The verdict is computed for the full sequence even after a failed start, but then not
    // printed, so that output ends with "Failed." instead.
    const std::string verdict =
        which == Which::kAll ? CFinalVerdict::Of(scanner, results).text : std::string();
    stopIfInterrupted();
    PrintOutcome(context, results, items, passed,
                 which == Which::kAll && startFailed ? "" : verdict, dataFiles);

    if (!resultsFile.empty()) {
        // The record is built from this run's items and outcome; a stop requested while it is
        // built still prevents the append.
        CLineRecord record = CCheckerLineRecord::Make(scanner, start, items, passed);
        // The serial number is read last: a request to stop that came meanwhile leaves it out.
        stopIfInterrupted();
        CLineResultsFile::Append(resultsFile, record);
    }
    if (!passed) {
        context.SetFailed();
    }
}

// Shared help text appended to the description of each check command.
const char* const kOutput =
    "Progress (the checks' status lines) goes to standard error. Prints the result entries\n"
    "(\"<check>.result=OK\" or \"NG\"), the failed items and the outcome; exits 0 only when\n"
    "every check passed, 1 when one failed or a command failed.\n"
    "JSON: results (name, value), items (name, value, low, high, outcome), passed, for\n"
    "\"check all\" the verdict text, and with --verbose data_files.\n"
    "--verbose: the CMOS check writes \"<colour> LED Response Data.log\" per lit colour\n"
    "(six plane titles, then six values per pixel) into this run's temporary folder.\n"
    "--results FILE (else the tool INI's [Line Results] File) appends one JSON line per run;\n"
    "a file that cannot take it is refused before the scanner is touched, and a run\n"
    "interrupted (Ctrl+C) or without a scanner appends nothing.\n"
    "Settings come from the tool INI file, one section per check (\"Sensor Check\",\n"
    "\"CMOS Check\", \"Firmware Version Check\"), WaitTime and the check's own keys.";

CCtlOption ResultsOption() {
    return {"--results", "FILE", "append the run's line record to FILE (JSON Lines)"};
}

CCtlOption ExpectOption() {
    return {"--expect", "VERSION",
            "the firmware version every component must carry (default: Num of [MAIN] in "
            "/etc/hxd118tool/Tool.ini)"};
}

}  // namespace

// Builds the four check commands, each with the shared output help, then gives all of them the
// same level requirement.
std::vector<CCtlCommand> CheckCommands() {
    std::vector<CCtlCommand> commands;
    const std::string output = kOutput;
    commands.push_back(
        {{"check", "sensors"},
         "",
         "the sensor check: keys and sensors released, then each operated",
         "Phase I: release every key, remove paper, close the cover; phase II: press every key\n"
         "and operate every sensor once, each long enough (\"MonitoringTime\" ms, more than\n"
         "\"ChataCount\" readings). Each phase ends with \"Sensor Check Time Out!\" after\n"
         "\"PspMotorLoopLimitTime\" seconds.\n" +
             output,
         {ResultsOption()},
         0,
         0,
         [](CCtlContext& c, const CCtlArguments& a) { Check(c, a, Which::kSensors); }});
    commands.push_back(
        {{"check", "cmos"},
         "",
         "the CMOS check: the front LED response test",
         "Lights one front LED colour at a time; its plane must read within the white limits,\n"
         "the others within the black limits. A plane with too many pixels out of range is\n"
         "an NG item \"<lit colour> LED Response test - <plane colour> data\".\n" +
             output,
         {ResultsOption()},
         0,
         0,
         [](CCtlContext& c, const CCtlArguments& a) { Check(c, a, Which::kCmos); }});
    commands.push_back(
        {{"check", "firmware"},
         "",
         "the firmware version check: every component against the expected version",
         "Components named \"DFD SUB\" are left out.\n" + output,
         {ExpectOption(), ResultsOption()},
         0,
         0,
         [](CCtlContext& c, const CCtlArguments& a) { Check(c, a, Which::kFirmware); }});
    commands.push_back(
        {{"check", "all"},
         "",
         "the checker's whole sequence and its verdict",
         "Asks the scanner for its inquiry page F0h and hardware error state first (a hardware\n"
         "error ends the run), then runs the sensor, CMOS and firmware version checks and\n"
         "prints the verdict (\"Ver. <revision>\", then the model and \"OK!\" or \"NG!\").\n" +
             output,
         {ExpectOption(), ResultsOption()},
         0,
         0,
         [](CCtlContext& c, const CCtlArguments& a) { Check(c, a, Which::kAll); }});
    // Every check command requires the level that offers the checker wizard action.
    for (CCtlCommand& command : commands) {
        command.level = CCtlLevelRequirement::Offering(LevelAction::CheckerWizard);
    }
    return commands;
}

}  // namespace ctl
