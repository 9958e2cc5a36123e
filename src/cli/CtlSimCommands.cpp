/*
 * Gives the command line a "sim" group that acts on the simulated scanner as a person at it would.
 * Each handler checks its words, opens its own CSimScanner on the state folder named by the global
 * options, and makes one change through a setter (or queues a timed press). It then ends in
 * PrintOperator, which reads the state back and prints it as text and as named values. No handler
 * keeps a simulator between calls. SimCommands lists the commands with their help and option
 * tables, then marks every one as needing no key.
 */
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "cli/CCtlArguments.h"
#include "cli/CCtlContext.h"
#include "cli/CCtlUsageError.h"
#include "cli/CtlCommands.h"
#include "cli/CtlParse.h"
#include "commands/SensorState.h"
#include "devicechoice/CDeviceSelection.h"
#include "sim/CSimEngine.h"
#include "sim/CSimScanner.h"

// The simulated scanner's operator: paper on the tray, the cover, the keys, the sensors and a
// double feed, set in its state folder so that the next command finds the scanner that way.
namespace ctl {

namespace {

// "Exit sensor: ": the name the sensor list gives the bit, as a label.
std::string SimSensorLabel(int bit) {
    // Only the first byte is raised, through unsigned char so that std::toupper stays defined for
    // bytes above 0x7F; the rest of the name keeps its case.
    std::string name = SensorState::NameOf(bit);
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name + ": ";
}

// The simulator of the global options, opened on its state folder without connecting the
// tool to it.
std::unique_ptr<CSimScanner> OpenSimulator(const CCtlContext& context) {
    const CCtlGlobalOptions& options = context.Options();
    // An empty simState falls back to the default state folder from CDeviceSelection; any other
    // text is used as a path as it stands, and simConfig goes to the simulator unchanged.
    const std::filesystem::path state = options.simState.empty()
                                            ? CDeviceSelection::DefaultSimStateDir()
                                            : std::filesystem::path(options.simState);
    return std::make_unique<CSimScanner>(state, options.simConfig);
}

// The sensor word is read once, so the text and the named values describe the same moment. The
// done line comes first and is left out when empty, which is how sim status prints the state
// alone.
void PrintOperator(CCtlContext& context, CSimScanner& simulator, const std::string& done) {
    const std::uint32_t state = simulator.SensorState();
    const bool paper = (state & CSimEngine::kBitPaperOnTray) != 0;
    const bool cover = (state & CSimEngine::kBitCoverOpen) != 0;
    const int sheets = simulator.SheetsOnTray();
    const bool blank = simulator.BlankSheets();
    std::ostringstream text;
    if (!done.empty()) {
        text << done << '\n';
    }
    // The tray line follows the paper bit first: with it clear the line says "no" whatever the
    // sheet count. With it set, a negative count reads as an endless stack, 1 gives "1 sheet" and
    // 3 gives "3 sheets". Each held key adds its word and a space, so stop and power held give
    // "stop power ", and "none" appears only when all three key bits are clear.
    text << "Paper on the tray: "
         << (!paper       ? std::string("no")
             : sheets < 0 ? std::string("an endless stack")
                          : std::to_string(sheets) + (sheets == 1 ? " sheet" : " sheets"))
         << '\n'
         << "Sheets: " << (blank ? "blank paper" : "the test chart") << '\n'
         << "Cover: " << (cover ? "open" : "closed") << '\n'
         << "Keys held: " << ((state & CSimEngine::kBitStopKey) ? "stop " : "")
         << ((state & CSimEngine::kBitStartKey) ? "start " : "")
         << ((state & CSimEngine::kBitPowerKey) ? "power " : "")
         << ((state &
              (CSimEngine::kBitStopKey | CSimEngine::kBitStartKey | CSimEngine::kBitPowerKey)) == 0
                 ? "none"
                 : "")
         << '\n'
         << SimSensorLabel(SensorState::kRegistrationSensor)
         << ((state & CSimEngine::kBitRegistration) ? "covered" : "clear") << '\n'
         << SimSensorLabel(SensorState::kExitSensor)
         << ((state & CSimEngine::kBitPathExit) ? "covered" : "clear") << '\n'
         << SimSensorLabel(SensorState::kEntrySensor)
         << ((state & CSimEngine::kBitPathEntry) ? "covered (a sheet at the entry)" : "clear")
         << '\n'
         << "State folder: " << simulator.StateDir().string() << '\n';
    // The named values carry the raw numbers: sheets_on_tray is -1 for an endless stack, and
    // sensor_state is the whole bit word from which the other flags here are taken.
    context.Print({{"paper_on_tray", paper},
                   {"sheets_on_tray", sheets},
                   {"blank_sheets", blank},
                   {"cover_open", cover},
                   {"sensor_state", state},
                   {"registration_sensor_covered", (state & CSimEngine::kBitRegistration) != 0},
                   {"exit_sensor_covered", (state & CSimEngine::kBitPathExit) != 0},
                   {"sheet_at_entry", (state & CSimEngine::kBitPathEntry) != 0},
                   {"state_folder", simulator.StateDir().string()}},
                  text.str());
}

// The key words of sim key and sim press.
int KeyBitOf(const std::string& name, const char* command) {
    // Only the exact lower-case words match: stop gives bit 31, start 30 and power 29. "Stop" or
    // any other word is a usage error naming the command, so it never reaches the simulator.
    const int bit = name == "stop" ? 31 : name == "start" ? 30 : name == "power" ? 29 : -1;
    if (bit < 0) {
        throw CCtlUsageError(std::string(command) + " takes stop, start or power, not '" + name +
                             "'");
    }
    return bit;
}

// Without a count one sheet goes on the tray, and --stack wins over a count given with it.
void Paper(CCtlContext& context, const CCtlArguments& arguments) {
    const auto countText = arguments.Optional(0);
    int sheets = 1;
    if (arguments.Has("--stack")) {
        // -1 is the endless-stack value that PrintOperator and the message below test with sheets
        // < 0.
        sheets = -1;
    } else if (countText) {
        // ParseDecimal bounds the count to 0..10000, and 0 takes the paper away.
        sheets = static_cast<int>(ParseDecimal(*countText, "SHEETS", 0, 10000));
    }
    auto simulator = OpenSimulator(context);
    simulator->SetSheetsOnTray(sheets);
    // For 3 the message reads "Put 3 sheets on the tray."; for 1, "Put 1 sheet on the tray."
    PrintOperator(context, *simulator,
                  sheets < 0    ? "Put an endless stack of paper on the tray."
                  : sheets == 0 ? "Took the paper off the tray."
                                : "Put " + std::to_string(sheets) + " sheet" +
                                      (sheets == 1 ? "" : "s") + " on the tray.");
}

void Chart(CCtlContext& context, const CCtlArguments& arguments) {
    const std::string& kind = arguments.At(0);
    // The word is checked before the simulator is opened, so a wrong word ends the run without
    // opening it.
    if (kind != "test" && kind != "blank") {
        throw CCtlUsageError("sim chart takes test or blank, not '" + kind + "'");
    }
    auto simulator = OpenSimulator(context);
    // Only blank selects blank paper; test, the one other word let through, selects the chart.
    simulator->SetBlankSheets(kind == "blank");
    PrintOperator(
        context, *simulator,
        kind == "blank" ? "The sheets fed are blank paper." : "The sheets fed are the test chart.");
}

void Cover(CCtlContext& context, const CCtlArguments& arguments) {
    const std::string& how = arguments.At(0);
    // The same check-then-open order as sim chart: open selects an open cover, close a closed one.
    if (how != "open" && how != "close") {
        throw CCtlUsageError("sim cover takes open or close, not '" + how + "'");
    }
    auto simulator = OpenSimulator(context);
    simulator->SetCoverOpen(how == "open");
    PrintOperator(context, *simulator, how == "open" ? "Opened the cover." : "Closed the cover.");
}

void Key(CCtlContext& context, const CCtlArguments& arguments) {
    const std::string& name = arguments.At(0);
    const int bit = KeyBitOf(name, "sim key");
    // Without --release the key is held (SetKey with true) until a later sim key with --release
    // clears it.
    const bool release = arguments.Has("--release");
    auto simulator = OpenSimulator(context);
    simulator->SetKey(bit, !release);
    PrintOperator(context, *simulator,
                  (release ? "Released the " : "Holding the ") + name + " key.");
}

// A press of a given length has to last that long on the clock of the scanner that sees it,
// which may be a tool in another process: the press waits in the operator file and the
// scanner in use plays it when it next looks.
void Press(CCtlContext& context, const CCtlArguments& arguments) {
    const std::string& name = arguments.At(0);
    CSimConfig::OperatorStep step;
    step.bit = KeyBitOf(name, "sim press");
    // 200 ms is the hold when --hold is not given.
    step.durationMs = 200;
    if (const auto hold = arguments.Value("--hold")) {
        // ParseDecimal keeps the hold between 1 and 600000 ms.
        step.durationMs = static_cast<long long>(ParseDecimal(*hold, "--hold", 1, 600000));
    }
    int bounces = 0;
    if (const auto bounce = arguments.Value("--bounce")) {
        bounces = static_cast<int>(ParseDecimal(*bounce, "--bounce", 1, 1000));
        // With --bounce the step becomes count bounces, each 5 ms on and 5 ms off. Without it, the
        // step keeps the action a CSimConfig::OperatorStep starts with.
        step.action = CSimConfig::OperatorAction::BounceKey;
        step.count = bounces;
        step.onMs = 5;
        step.offMs = 5;
    }
    auto simulator = OpenSimulator(context);
    // Unlike the other commands nothing is set here; the single step is added to the operator
    // queue that the scanner in use plays.
    simulator->QueueOperatorSteps({step});
    std::string done =
        "Pressing the " + name + " key for " + std::to_string(step.durationMs) + " ms";
    // For start with --hold 300 and --bounce 3 the line reads "Pressing the start key for 300 ms
    // after 3 bounces of 5 ms at the simulated scanner's next command."
    if (bounces > 0) {
        done += " after " + std::to_string(bounces) + " bounce" + (bounces == 1 ? "" : "s") +
                " of 5 ms";
    }
    PrintOperator(context, *simulator, done + " at the simulated scanner's next command.");
}

void RegistrationSensor(CCtlContext& context, const CCtlArguments& arguments) {
    const std::string& how = arguments.At(0);
    // cover holds something over the sensor and uncover takes it away; any other word is refused
    // before the simulator opens.
    if (how != "cover" && how != "uncover") {
        throw CCtlUsageError("sim registration-sensor takes cover or uncover, not '" + how + "'");
    }
    auto simulator = OpenSimulator(context);
    simulator->SetRegistrationSensorCovered(how == "cover");
    PrintOperator(context, *simulator,
                  how == "cover" ? "Holding something over the registration sensor."
                                 : "Took it away from the registration sensor.");
}

void ExitSensor(CCtlContext& context, const CCtlArguments& arguments) {
    const std::string& how = arguments.At(0);
    // The same two words as the registration sensor, checked before the simulator opens.
    if (how != "cover" && how != "uncover") {
        throw CCtlUsageError("sim exit-sensor takes cover or uncover, not '" + how + "'");
    }
    auto simulator = OpenSimulator(context);
    simulator->SetExitSensorCovered(how == "cover");
    PrintOperator(context, *simulator,
                  how == "cover" ? "Holding something over the exit sensor."
                                 : "Took it away from the exit sensor.");
}

void FeedByHand(CCtlContext& context, const CCtlArguments& arguments) {
    const bool withdraw = arguments.Has("--withdraw");
    auto simulator = OpenSimulator(context);
    // Without --withdraw a sheet is held at the entry; --withdraw passes false and takes it back.
    simulator->SetSheetHeldAtEntry(!withdraw);
    PrintOperator(context, *simulator,
                  withdraw ? "Took the sheet back from the entry."
                           : "Holding a sheet at the entry until the scanner takes it in.");
}

// The factory line's next unit: the one on the bench goes off the bus and another comes on,
// heard by a tool that holds the scanner as a disconnect and an arrival.
void Swap(CCtlContext& context, const CCtlArguments& arguments) {
    // Without --seed the optional stays empty and SwapUnit chooses the next unit itself.
    std::optional<std::uint64_t> seed;
    if (const auto text = arguments.Value("--seed")) {
        // The seed must lie in 0..2^53, that is 0..9007199254740992.
        seed = ParseDecimal(*text, "--seed", 0, std::uint64_t{1} << 53);
    }
    auto simulator = OpenSimulator(context);
    // The unit is read before the swap because SwapUnit replaces it, and the message needs both
    // serial numbers.
    const SimUnit before = simulator->Unit();
    const SimUnit after = simulator->SwapUnit(seed);
    std::ostringstream text;
    // cameBack adds the note that a unit taken off earlier is back as it was left.
    text << "Took unit " << before.serial << " off the bus; unit " << after.serial << " (seed "
         << *after.seed << ") is on it" << (after.cameBack ? " again, as it was left" : "") << ".\n"
         << "State folder: " << simulator->StateDir().string() << '\n';
    context.Print({{"previous_serial", before.serial},
                   {"serial", after.serial},
                   {"seed", *after.seed},
                   {"came_back", after.cameBack},
                   {"state_folder", simulator->StateDir().string()}},
                  text.str());
}

// Takes no words or options; it sets the simulator's double-feed flag and prints the state.
void SimDoubleFeed(CCtlContext& context, const CCtlArguments&) {
    auto simulator = OpenSimulator(context);
    simulator->SetDoubleFeedNext(true);
    PrintOperator(context, *simulator, "The next sheet is picked together with another.");
}

// Changes nothing; the empty done text leaves out the action line, so only the state is printed.
void Status(CCtlContext& context, const CCtlArguments&) {
    auto simulator = OpenSimulator(context);
    PrintOperator(context, *simulator, "");
}

}  // namespace

// As the entries use them, each gives in order: the command words, the argument synopsis, the
// one-line summary and the long help. Then come the options (name, value name, help), the least
// and most positional arguments, and the handler.
std::vector<CCtlCommand> SimCommands() {
    std::vector<CCtlCommand> commands;
    // Between 0 and 1 positional arguments, so SHEETS may be left out and Paper reads it with
    // Optional(0).
    commands.push_back({{"sim", "paper"},
                        "[SHEETS]",
                        "put paper on the simulated scanner's tray",
                        "Puts SHEETS sheets (default 1; 0 takes the paper away) on the tray of\n"
                        "the simulated scanner in its state folder; every sheet it feeds takes\n"
                        "one. Works on the simulator whatever --device says.",
                        {{"--stack", "", "an endless stack instead of a number of sheets"}},
                        0,
                        1,
                        Paper});
    commands.push_back({{"sim", "chart"},
                        "test|blank",
                        "choose the sheets the simulated scanner feeds",
                        "The sheets the simulated scanner feeds from now on: the test chart\n"
                        "with its printed bands and marks (test), or blank paper of the same\n"
                        "size and white (blank).",
                        {},
                        1,
                        1,
                        Chart});
    commands.push_back({{"sim", "cover"},
                        "open|close",
                        "open or close the simulated scanner's cover",
                        "Opens or closes the cover of the simulated scanner in its state folder.",
                        {},
                        1,
                        1,
                        Cover});
    commands.push_back({{"sim", "key"},
                        "stop|start|power",
                        "hold (or release) a key of the simulated scanner",
                        "Holds a key of the simulated scanner down until it is released with\n"
                        "--release.",
                        {{"--release", "", "release the key instead"}},
                        1,
                        1,
                        Key});
    // --hold and --bounce take values, read by Press with Value; the ranges in their help match
    // the bounds Press gives ParseDecimal.
    commands.push_back({{"sim", "press"},
                        "stop|start|power",
                        "press a key of the simulated scanner for a time",
                        "Presses a key of the simulated scanner and lets it go after --hold\n"
                        "milliseconds (default 200); with --bounce N the contact first chatters\n"
                        "N times (5 ms on, 5 ms off). The press is played by the scanner in use\n"
                        "-- the desktop tool or the next hxd118ctl run -- on its own clock,\n"
                        "starting at its next command.",
                        {{"--hold", "MS", "how long the key stays down (1..600000 ms)"},
                         {"--bounce", "N", "contact bounces before the hold (1..1000)"}},
                        1,
                        1,
                        Press});
    commands.push_back({{"sim", "registration-sensor"},
                        "cover|uncover",
                        "hold something over the registration sensor, or take it away",
                        "Covers or uncovers the registration sensor of the simulated scanner\n"
                        "(sensor state bit 1), as a hand or a card held over it would.",
                        {},
                        1,
                        1,
                        RegistrationSensor});
    commands.push_back({{"sim", "exit-sensor"},
                        "cover|uncover",
                        "hold something over the exit sensor, or take it away",
                        "Covers or uncovers the exit sensor of the simulated scanner (sensor\n"
                        "state bit 25) from the output side, without a sheet in the path.",
                        {},
                        1,
                        1,
                        ExitSensor});
    // No positional arguments; --withdraw alone changes what the command does.
    commands.push_back({{"sim", "feed-by-hand"},
                        "",
                        "hold a sheet at the simulated scanner's entry",
                        "Pushes a sheet into the simulated scanner's entry by hand and holds\n"
                        "it there: the entry sensor (bit 8) and the double-feed sensor (status\n"
                        "byte 2) see it until a scan, OBJECT POSITION or the motors take it in.",
                        {{"--withdraw", "", "take the sheet back instead"}},
                        0,
                        0,
                        FeedByHand});
    // No positional arguments; a seed comes only through --seed.
    commands.push_back({{"sim", "swap"},
                        "",
                        "put the next unit of the line on the simulated bus",
                        "Takes the simulated unit off the bus and puts another on: drawn from\n"
                        "--seed N, or from a seed whose serial number (SIM and five digits) no\n"
                        "unit of this state folder has had. A new unit is a new scanner (its\n"
                        "own service pages, serial number, counters and flash); the units\n"
                        "taken off stay on a shelf in the state folder (the last 20), so one\n"
                        "that comes back is as it was left. The desktop tool, holding the\n"
                        "scanner or waiting for one, hears the scanner go and another arrive.",
                        {{"--seed", "N", "the unit drawn from this seed"}},
                        0,
                        0,
                        Swap});
    commands.push_back({{"sim", "double-feed"},
                        "",
                        "make the simulated scanner pick two sheets at once",
                        "The next sheet the simulated scanner picks from the tray travels\n"
                        "together with a second one, as in a double feed.",
                        {},
                        0,
                        0,
                        SimDoubleFeed});
    commands.push_back({{"sim", "status"},
                        "",
                        "what the operator has done to the simulated scanner",
                        "Shows the tray, the cover, the held keys, the registration sensor and\n"
                        "a sheet at the entry of the simulated scanner.",
                        {},
                        0,
                        0,
                        Status});
    // The level is set after the list is built, so every sim command gets the same no-key
    // requirement and text, and an entry added above needs no level of its own.
    for (CCtlCommand& command : commands) {
        command.level = CCtlLevelRequirement::None(
            "like a person at the simulated scanner it handles paper, cover, keys\n"
            "and units, and changes nothing that a scanner keeps");
    }
    return commands;
}

}  // namespace ctl
