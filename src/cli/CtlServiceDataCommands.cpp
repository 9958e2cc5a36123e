/*
 * Implements the service-data commands: reading the total count and the second counter, setting
 * either one, clearing them, and reading and setting the serial number. Each write goes to the
 * scanner first, and a shared print helper then reads the value back. The output therefore shows
 * what the scanner reports after the change, not the value that was asked for. The commands that
 * write each carry their own level requirement, while the two read commands have none.
 */
#include <sstream>

#include "Scanner/CScannerCorvid.h"
#include "cli/CCtlArguments.h"
#include "cli/CCtlContext.h"
#include "cli/CCtlUsageError.h"
#include "cli/CtlCommands.h"
#include "cli/CtlParse.h"
#include "cli/CtlText.h"
#include "commands/CServiceData.h"

namespace ctl {

namespace {

// The largest 32-bit unsigned value, so a value parsed within this bound fits the uint32_t cast in
// the setters.
constexpr std::uint64_t kMaxCounter = 0xFFFFFFFF;

// Both counters are read fresh from the scanner on each call and printed as JSON fields
// total_count and second_count or as two aligned text lines.
void PrintCounters(CCtlContext& context) {
    CScannerCorvid& scanner = context.Scanner();
    const std::uint32_t total = scanner.ReadTotalCount();
    const std::uint32_t second = scanner.ReadSecondCounter();
    std::ostringstream text;
    text << "Total count:    " << total << '\n' << "Second counter: " << second << '\n';
    context.Print({{"total_count", total}, {"second_count", second}}, text.str());
}

void Counters(CCtlContext& context, const CCtlArguments&) {
    PrintCounters(context);
}

void SetTotal(CCtlContext& context, const CCtlArguments& arguments) {
    // The accepted range runs from 0 to 4294967295; the argument's name in messages is "N".
    const auto value =
        static_cast<std::uint32_t>(ParseDecimal(arguments.At(0), "N", 0, kMaxCounter));
    context.Scanner().SetTotalCount(value);
    // The counters are re-read rather than echoed, so the printout shows the value the scanner
    // stored.
    PrintCounters(context);
}

void SetSecond(CCtlContext& context, const CCtlArguments& arguments) {
    const auto value =
        static_cast<std::uint32_t>(ParseDecimal(arguments.At(0), "N", 0, kMaxCounter));
    // Only the second counter is written; the total count is left to the scanner as it is.
    context.Scanner().SetSecondCounter(value);
    PrintCounters(context);
}

void Clear(CCtlContext& context, const CCtlArguments&) {
    // Both counters are printed from a fresh read after clearing, so the output shows what the
    // scanner now holds.
    context.Scanner().ClearCounters();
    PrintCounters(context);
}

void PrintSerial(CCtlContext& context) {
    const std::string serial = context.Scanner().ReadSerialNumber();
    // The serial goes into JSON as read but through Printable in the text line.
    context.Print({{"serial", serial}}, "Serial number: " + Printable(serial) + "\n");
}

void Serial(CCtlContext& context, const CCtlArguments&) {
    PrintSerial(context);
}

void SetSerial(CCtlContext& context, const CCtlArguments& arguments) {
    const std::string& text = arguments.At(0);
    // The check runs before anything is written, so a refused TEXT leaves the scanner's serial
    // number as it was; the message takes its limit from kSerialNumberTextLength.
    if (!CServiceData::IsStorableSerialNumber(text)) {
        throw CCtlUsageError("the serial number must be at most " +
                             std::to_string(CServiceData::kSerialNumberTextLength) +
                             " printable ASCII characters (letters, digits, punctuation, space)");
    }
    context.Scanner().SetSerialNumberText(text);
    // The serial number is read back from the scanner instead of repeating TEXT.
    PrintSerial(context);
}

}  // namespace

std::vector<CCtlCommand> ServiceDataCommands() {
    // Shared tail of the help text of each counters command, so all four list the same JSON
    // fields.
    const std::string countersJson = "JSON: total_count, second_count.";
    std::vector<CCtlCommand> commands;
    commands.push_back({{"counters"},
                        "",
                        "the total count and the second counter",
                        countersJson,
                        {},
                        0,
                        0,
                        Counters});
    commands.push_back({{"counters", "set-total"},
                        "N",
                        "set the total count (0..4294967295)",
                        "Only the total count changes; every other service value is written back\n"
                        "as read. Prints the counters afterwards. " +
                            countersJson,
                        {},
                        1,
                        1,
                        SetTotal});
    // The level goes to back(), the command pushed just before, so each assignment must directly
    // follow its push_back.
    commands.back().level = CCtlLevelRequirement::Offering(LevelAction::Counter);
    commands.push_back(
        {{"counters", "set-second"},
         "N",
         "set the second counter (0..4294967295)",
         "Only the second counter changes. Prints the counters afterwards. " + countersJson,
         {},
         1,
         1,
         SetSecond});
    commands.back().level = CCtlLevelRequirement::Offering(LevelAction::SecondCounter);
    commands.push_back({{"counters", "clear"},
                        "",
                        "set every counter to 0",
                        "The serial number and the other service values stay as they are.\n"
                        "Prints the counters afterwards. " +
                            countersJson,
                        {},
                        0,
                        0,
                        Clear});
    commands.back().level = CCtlLevelRequirement::Offering(LevelAction::ClearCounters);
    // The serial read command is given no level requirement, like the plain counters command.
    commands.push_back({{"serial"}, "", "the serial number", "JSON: serial.", {}, 0, 0, Serial});
    commands.push_back(
        {{"serial", "set"},
         "TEXT",
         "set the serial number (up to 15 characters)",
         "TEXT: at most 15 printable ASCII characters, as the scanner's field holds\n"
         "them; anything longer or other characters are refused (exit 2). Prints\n"
         "the serial number read back afterwards.\n"
         "Use '--' before a TEXT that begins with '-'. JSON: serial.",
         {},
         1,
         1,
         SetSerial});
    // The factory window's serial number step; no window of the other levels writes it.
    commands.back().level = CCtlLevelRequirement::Offering(LevelAction::FactoryWindow);
    return commands;
}

}  // namespace ctl
