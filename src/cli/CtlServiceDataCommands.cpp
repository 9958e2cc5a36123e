#include <sstream>

#include "Scanner/CScannerCorvid.h"
#include "cli/CCtlArguments.h"
#include "cli/CCtlContext.h"
#include "cli/CtlCommands.h"
#include "cli/CtlParse.h"

namespace ctl {

namespace {

constexpr std::uint64_t kMaxCounter = 0xFFFFFFFF;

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
    const auto value =
        static_cast<std::uint32_t>(ParseDecimal(arguments.At(0), "N", 0, kMaxCounter));
    context.Scanner().SetTotalCount(value);
    PrintCounters(context);
}

void SetSecond(CCtlContext& context, const CCtlArguments& arguments) {
    const auto value =
        static_cast<std::uint32_t>(ParseDecimal(arguments.At(0), "N", 0, kMaxCounter));
    context.Scanner().SetSecondCounter(value);
    PrintCounters(context);
}

void Clear(CCtlContext& context, const CCtlArguments&) {
    context.Scanner().ClearCounters();
    PrintCounters(context);
}

void PrintSerial(CCtlContext& context) {
    const std::string serial = context.Scanner().ReadSerialNumber();
    context.Print({{"serial", serial}}, "Serial number: " + serial + "\n");
}

void Serial(CCtlContext& context, const CCtlArguments&) {
    PrintSerial(context);
}

// The device check window keeps at most 15 characters, so a stored serial number always
// ends with at least one zero byte.
constexpr std::size_t kMaxSerialCharacters = 15;

void SetSerial(CCtlContext& context, const CCtlArguments& arguments) {
    const std::string& text = arguments.At(0);
    std::array<Byte, 16> field{};
    const std::size_t kept = std::min(text.size(), kMaxSerialCharacters);
    std::copy_n(text.begin(), kept, field.begin());
    if (kept < text.size()) {
        context.Err() << "hxd118ctl: the serial number keeps its first " << kMaxSerialCharacters
                      << " characters: " << text.substr(0, kept) << '\n';
    }
    context.Scanner().SetSerialNumber(field);
    PrintSerial(context);
}

}  // namespace

std::vector<CCtlCommand> ServiceDataCommands() {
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
    commands.push_back(
        {{"counters", "set-second"},
         "N",
         "set the second counter (0..4294967295)",
         "Only the second counter changes. Prints the counters afterwards. " + countersJson,
         {},
         1,
         1,
         SetSecond});
    commands.back().level = CCtlLevelRequirement::Administrator();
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
    // The main window offers clearing the counters at the factory level only.
    commands.back().level = CCtlLevelRequirement::Factory();
    commands.push_back({{"serial"}, "", "the serial number", "JSON: serial.", {}, 0, 0, Serial});
    commands.push_back({{"serial", "set"},
                        "TEXT",
                        "set the serial number (15 characters kept)",
                        "TEXT longer than 15 characters is cut to its first 15 (a note says so on\n"
                        "standard error). Prints the serial number read back afterwards.\n"
                        "Use '--' before a TEXT that begins with '-'. JSON: serial.",
                        {},
                        1,
                        1,
                        SetSerial});
    return commands;
}

}  // namespace ctl
