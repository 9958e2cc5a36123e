/*
 * Entry point of the command-line program; Run turns the argument words into an exit status. It
 * first answers shell completion. Then it pulls the global options out of the line, settles the
 * device from the option or the environment, and handles --version and the three forms of help. It
 * picks the command with the longest matching leading words, parses that command's own options and
 * arguments, and runs it inside a CCtlContext. Errors become text on standard error, optionally
 * with a JSON object on standard output. A replay's output is held back until the replay is known
 * to match its trace.
 */
#include "cli/CCtlApp.h"

#include "base/CInterruptFlag.h"

#include "Scanner/CScannerCorvid.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "base/BuildInfo.h"
#include "base/BuildRevision.h"
#include "cli/CCtlArguments.h"
#include "cli/CCtlCompletion.h"
#include "cli/CCtlContext.h"
#include "cli/CCtlGlobalOptions.h"
#include "cli/CCtlUsageError.h"
#include "cli/CtlCommands.h"
#include "cli/CtlDevice.h"
#include "cli/CtlJson.h"
#include "cli/CtlUserLevel.h"
#include "device/CCmdError.h"
#include "devicechoice/CDeviceSelection.h"
#include "service/HexText.h"

namespace {

// ShortUsage removes this name plus one space from each Usage(), so every command's usage must
// begin with exactly this name and a space.
constexpr const char* kProgram = "hxd118ctl";
// Not a command: the first word of the shell completion's question (data/completion).
constexpr const char* kCompleteWord = "__complete";

// Continuation lines of help carry their own 26-space indent, the two leading spaces plus the
// 24-column pad OverallHelp gives the usage.
struct GlobalOptionHelp {
    const char* usage;
    const char* help;
};

constexpr GlobalOptionHelp kGlobalOptions[] = {
    {"--device DEVICE",
     "the scanner: sim (the simulated HXD-118), sti (a USB scanner,\n"
     "                          still-image transport), aspi (SCSI generic) or replay:FILE (a\n"
     "                          command trace played back; the first command that differs\n"
     "                          from it ends the run). Default: the environment variable\n"
     "                          HXD118_DEVICE, else sti"},
    {"--sim-state DIR",
     "the simulated scanner's state folder (default\n"
     "                          $XDG_STATE_HOME/hxd118-sim, else ~/.local/state/hxd118-sim)"},
    {"--sim-config FILE",
     "the simulated scanner's configuration (JSON, described in\n"
     "                          /usr/share/doc/hxd118tool/simulator.md), or seed:N for\n"
     "                          the unit drawn from seed N"},
    {"--trace FILE",
     "write every exchange with the scanner to FILE (JSON Lines: command\n"
     "                          blocks, data, status and sense, durations; readable by you only)"},
    {"--json",
     "the result as one JSON object (with \"format\": 1) on standard output;\n"
     "                          bytes that are not UTF-8 (in file names) show as U+FFFD"},
    {"--quiet", "no progress on standard error; results and errors still show"},
    {"--verbose",
     "each step of long work on a line of its own, besides the progress\n"
     "                          line"},
    {"--help, -h", "show help: overall, or for the command it follows"},
    {"--version", "show the program's version"},
};

// The global options, wherever they stand before a "--"; everything else in order.
struct SplitLine {
    CCtlGlobalOptions options;
    // Tells an explicit --device, always checked, from one taken from HXD118_DEVICE, checked only
    // when a command would use it.
    bool deviceGiven = false;
    // "--" stays in rest so that ParseCommandArguments can tell later words apart as positional.
    std::vector<std::string> rest;
};

// "--name=value" or "--name value"; nothing when the word is not this option.
std::optional<std::string> TakeValue(const std::vector<std::string>& args, std::size_t& i,
                                     const std::string& name) {
    // Advances i past the value in the separate form. "--device=" gives an empty value rather than
    // nothing, so callers must reject empty values themselves.
    const std::string& word = args[i];
    if (word == name) {
        if (i + 1 >= args.size()) {
            throw CCtlUsageError("option " + name + " needs a value");
        }
        return args[++i];
    }
    // The '=' check keeps a longer option such as "--devicex" from matching "--device".
    if (word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
        word[name.size()] == '=') {
        return word.substr(name.size() + 1);
    }
    return std::nullopt;
}

// Global options are taken from anywhere before "--", even after the command words, so "identify
// --json" sets json. A repeated valued option keeps its last value.
SplitLine SplitGlobalOptions(const std::vector<std::string>& args) {
    SplitLine line;
    bool afterDashes = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (afterDashes) {
            line.rest.push_back(word);
            continue;
        }
        if (word == "--") {
            afterDashes = true;
            // Everything after it, options included, goes to rest unchanged.
            line.rest.push_back(word);
        } else if (word == "--json") {
            line.options.json = true;
        } else if (word == "--quiet") {
            line.options.quiet = true;
        } else if (word == "--verbose") {
            line.options.verbose = true;
        } else if (word == "--help" || word == "-h") {
            line.options.help = true;
        } else if (word == "--version") {
            line.options.version = true;
        } else if (auto device = TakeValue(args, i, "--device")) {
            line.options.device = *device;
            line.deviceGiven = true;
        } else if (auto state = TakeValue(args, i, "--sim-state")) {
            // Empty would silently mean the shared default folder.
            if (state->empty()) {
                throw CCtlUsageError(
                    "--sim-state needs a folder name (leave the option out "
                    "for the default folder)");
            }
            line.options.simState = *state;
        } else if (auto trace = TakeValue(args, i, "--trace")) {
            if (trace->empty()) {
                throw CCtlUsageError("--trace needs a file name");
            }
            line.options.trace = *trace;
        } else if (auto config = TakeValue(args, i, "--sim-config")) {
            if (config->empty()) {
                throw CCtlUsageError(
                    "--sim-config needs a file name (leave the option out "
                    "for the built-in defaults)");
            }
            line.options.simConfig = *config;
        } else {
            line.rest.push_back(word);
        }
    }
    return line;
}

void CheckDevice(const std::string& device, const std::string& source) {
    // The same check serves both sources; only the text naming the source differs in the message.
    if (!CDeviceSelection::ParseDevice(device)) {
        throw CCtlUsageError("unknown device '" + device + "' in " + source + " (expected " +
                             CDeviceSelection::kAcceptedNames + ")");
    }
}

bool StartsWith(const std::vector<std::string>& words, const std::vector<std::string>& prefix) {
    // Checks the size first, so a longer prefix never compares past the end of words.
    return prefix.size() <= words.size() && std::equal(prefix.begin(), prefix.end(), words.begin());
}

// The leading words of the line up to the first option or "--".
std::vector<std::string> LeadingWords(const std::vector<std::string>& rest) {
    std::vector<std::string> words;
    for (const auto& word : rest) {
        // A lone "-" is kept as a word, not taken as an option.
        if (word.size() > 1 && word[0] == '-') {
            break;
        }
        words.push_back(word);
    }
    return words;
}

// The longest match wins. Example: with "mem" and "mem read" both defined, the words "mem read x"
// select "mem read". Of two equally long matches, the first listed stays.
const CCtlCommand* FindCommand(const std::vector<CCtlCommand>& commands,
                               const std::vector<std::string>& words) {
    const CCtlCommand* best = nullptr;
    for (const auto& command : commands) {
        if (StartsWith(words, command.words) &&
            (best == nullptr || command.words.size() > best->words.size())) {
            best = &command;
        }
    }
    return best;
}

// Commands whose words begin with the given words (a group such as "mem").
std::vector<const CCtlCommand*> CommandsUnder(const std::vector<CCtlCommand>& commands,
                                              const std::vector<std::string>& words) {
    std::vector<const CCtlCommand*> found;
    for (const auto& command : commands) {
        // No words select nothing, not every command.
        if (!words.empty() && StartsWith(command.words, words)) {
            found.push_back(&command);
        }
    }
    return found;
}

std::string Padded(const std::string& text, std::size_t width) {
    // Example: a 10-character text at width 24 gets 14 spaces. A text of 23 or more gets just two
    // spaces and pushes its column out of line.
    return text.size() + 2 <= width ? text + std::string(width - text.size(), ' ') : text + "  ";
}

// "raw CDB-HEX [--in N] [--out FILE-or-HEX]": the usage without the program name.
std::string ShortUsage(const CCtlCommand& command) {
    const std::string usage = command.Usage();
    return usage.substr(std::string(kProgram).size() + 1);
}

std::string OverallHelp(const std::vector<CCtlCommand>& commands) {
    std::ostringstream help;
    help << "Usage: " << kProgram << " [GLOBAL OPTIONS] COMMAND [ARGUMENTS]\n\n"
         << "Service tool for the Norvel HXD-118 document scanner on the command line.\n\n"
         << "Commands:\n";
    for (const auto& command : commands) {
        help << "  " << Padded(ShortUsage(command), 42) << command.summary << '\n';
    }
    help << "\nGlobal options (anywhere on the line):\n";
    for (const auto& option : kGlobalOptions) {
        help << "  " << Padded(option.usage, 24) << option.help << '\n';
    }
    help << "\nExit status: 0 success, 1 command error (its message on standard error),\n"
         << "2 bad usage.\n"
         << "Run '" << kProgram << " COMMAND --help' for the arguments of one command.\n";
    return help.str();
}

std::string CommandHelp(const CCtlCommand& command) {
    std::ostringstream help;
    std::string summary = command.summary;
    if (!summary.empty()) {
        // The summary is stored lower-case-first for the overview list; here it opens a sentence
        // and gets a full stop.
        summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    }
    help << "Usage: " << command.Usage() << "\n\n" << summary << ".\n";
    if (!command.details.empty()) {
        help << '\n' << command.details;
        // Keeps the following blank line intact whether or not the details end with their own
        // newline.
        if (command.details.back() != '\n') {
            help << '\n';
        }
    }
    if (!command.options.empty()) {
        help << "\nOptions:\n";
        for (const auto& option : command.options) {
            const std::string usage =
                option.name + (option.valueName.empty() ? "" : " " + option.valueName);
            help << "  " << Padded(usage, 24) << option.help << '\n';
        }
    }
    help << '\n' << ctl::LevelHelp(command.level);
    help << "\nThe global options (--device, --sim-state, --sim-config, --trace, --json, --quiet,\n"
            "--verbose) apply "
            "too.\n";
    return help.str();
}

std::string GroupHelp(const std::string& group, const std::vector<const CCtlCommand*>& commands) {
    std::ostringstream help;
    help << "Usage: " << kProgram << ' ' << group << " SUBCOMMAND [ARGUMENTS]\n\nSubcommands:\n";
    for (const auto* command : commands) {
        help << "  " << Padded(ShortUsage(*command), 42) << command->summary << '\n';
    }
    return help.str();
}

// Example: "mem read" and "mem write" at index 1 give "read, write". Commands too short for the
// index are skipped, and duplicates are kept.
std::string JoinNames(const std::vector<const CCtlCommand*>& commands, std::size_t wordIndex) {
    std::string names;
    for (const auto* command : commands) {
        if (command->words.size() <= wordIndex) {
            continue;
        }
        if (!names.empty()) {
            names += ", ";
        }
        names += command->words[wordIndex];
    }
    return names;
}

CCtlArguments ParseCommandArguments(const CCtlCommand& command,
                                    const std::vector<std::string>& rest) {
    CCtlArguments arguments;
    bool afterDashes = false;
    // Skips the command's words. This relies on rest starting with them, which holds because the
    // leading words are a prefix of rest and "help" was removed from both.
    for (std::size_t i = command.words.size(); i < rest.size(); ++i) {
        const std::string& word = rest[i];
        if (afterDashes) {
            arguments.AddPositional(word);
            continue;
        }
        if (word == "--") {
            afterDashes = true;
            continue;
        }
        // Shorter than two characters or not starting with '-': a positional argument, so "-"
        // alone is one.
        if (word.size() < 2 || word[0] != '-') {
            arguments.AddPositional(word);
            continue;
        }
        bool known = false;
        for (const auto& option : command.options) {
            if (option.valueName.empty()) {
                // Flag options must match exactly; a "--flag=value" form is taken as unknown.
                if (word == option.name) {
                    arguments.AddFlag(option.name);
                    known = true;
                }
            } else if (auto value = TakeValue(rest, i, option.name)) {
                arguments.SetValue(option.name, *value);
                known = true;
            }
            if (known) {
                break;
            }
        }
        if (!known) {
            throw CCtlUsageError("unknown option '" + word + "' for " + command.Name());
        }
    }
    // Checked only after all words are read, so options may come in any order.
    for (const auto& option : command.options) {
        if (option.required && !arguments.Value(option.name)) {
            throw CCtlUsageError(command.Name() + " needs " + option.name + " " + option.valueName);
        }
    }
    if (arguments.Count() < command.minArguments) {
        throw CCtlUsageError(command.Name() + ": missing argument (" + command.arguments + ")");
    }
    if (arguments.Count() > command.maxArguments) {
        // The message names the first extra argument: with a maximum of 2, that is the third
        // positional.
        throw CCtlUsageError(command.Name() + ": unexpected argument '" +
                             arguments.At(command.maxArguments) + "'");
    }
    return arguments;
}

nlohmann::json ErrorObject(const CCmdError& error) {
    nlohmann::json details = {{"message", error.Text()}};
    if (error.IsScsiError()) {
        details["sense_key"] = error.SenseKey();
        details["asc"] = error.Asc();
        details["ascq"] = error.Ascq();
        details["information"] = error.Information();
        const std::vector<Byte> bytes = error.SenseBytes();
        std::string sense;
        for (std::size_t i = 0; i < CCmdError::kSenseSize; ++i) {
            // Each sense byte as two hex digits, separated by single spaces.
            sense += (i == 0 ? "" : " ") + HexText::Format(bytes[i], 2);
        }
        details["sense"] = sense;
    }
    // The same format-1 wrapper as the other JSON errors, with the SCSI fields only for a SCSI
    // error.
    return {{"format", 1}, {"error", details}};
}

}  // namespace

CCtlApp::CCtlApp(std::ostream& out, std::ostream& err, CCtlEnvironment environment,
                 CCtlContext::ScannerFactory scannerFactory)
    : out_(out),
      err_(err),
      environment_(std::move(environment)),
      scannerFactory_(scannerFactory ? std::move(scannerFactory) : ctl::MakeScanner),
      commands_(ctl::AllCommands()) {}

int CCtlApp::Run(const std::vector<std::string>& args) {
    // The shell completion asks here, so that it knows every command and option there is.
    if (!args.empty() && args.front() == kCompleteWord) {
        const std::vector<std::string> words(args.begin() + 1, args.end());
        for (const auto& line : CCtlCompletion(commands_).Complete(words)) {
            out_ << line << '\n';
        }
        return kExitSuccess;
    }
    // Replaced as the line is understood, so a usage error points to the most specific help:
    // overall, group or command.
    std::string hint = std::string(kProgram) + " --help";
    bool json = false;
    std::string failureHint;
    bool failureShown = false;
    // A replay's result is kept back until the replay is known to have matched its trace, so
    // that a run that parted from it prints its failure and nothing that looks like a result.
    std::ostringstream heldOutput;
    try {
        SplitLine line = SplitGlobalOptions(args);
        json = line.options.json;
        if (line.deviceGiven) {
            CheckDevice(line.options.device, "--device");
        } else if (!environment_.deviceVariable.empty()) {
            line.options.device = environment_.deviceVariable;
            // A bad setting in the environment must not keep the help from showing how to
            // set it right; it counts only when a command would use the device.
            if (!line.options.help && !line.options.version) {
                CheckDevice(line.options.device, "HXD118_DEVICE");
            }
        }
        // Version comes before any command lookup, so "--version bogus" still succeeds.
        if (line.options.version) {
            if (json) {
                out_ << ctl::JsonLine({{"format", 1},
                                       {"program", kProgram},
                                       {"version", BuildInfo::kVersion},
                                       {"revision", BuildRevision()}})
                     << '\n';
            } else {
                out_ << kProgram << ' ' << BuildInfo::kVersion << " (revision " << BuildRevision()
                     << ")\n"
                     << BuildInfo::kCopyright << '\n';
            }
            return kExitSuccess;
        }

        std::vector<std::string> words = LeadingWords(line.rest);
        bool help = line.options.help;
        if (!words.empty() && words.front() == "help") {
            help = true;
            // "help" was the first leading word and therefore also the first word of rest, so both
            // lose the same word.
            words.erase(words.begin());
            line.rest.erase(line.rest.begin());
        }
        if (words.empty()) {
            if (help) {
                out_ << OverallHelp(commands_);
                return kExitSuccess;
            }
            // An option before any command word is not a global one ("--bogus identify").
            if (!line.rest.empty() && line.rest.front() != "--") {
                throw CCtlUsageError("unknown option '" + line.rest.front() + "'");
            }
            throw CCtlUsageError("missing command");
        }

        const CCtlCommand* command = FindCommand(commands_, words);
        // A group word ("mem") or a prefix of a longer command without its subcommand.
        const auto group = CommandsUnder(commands_, {words.front()});
        // Only the first word is checked here; a known first word with a bad second word falls to
        // the subcommand errors below.
        if (group.empty()) {
            throw CCtlUsageError("unknown command '" + words.front() + "'");
        }
        if (command == nullptr) {
            if (help) {
                out_ << GroupHelp(words.front(), group);
                return kExitSuccess;
            }
            hint = std::string(kProgram) + ' ' + words.front() + " --help";
            if (words.size() == 1) {
                throw CCtlUsageError(words.front() + ": missing subcommand (" +
                                     JoinNames(group, 1) + ")");
            }
            throw CCtlUsageError(words.front() + ": unknown subcommand '" + words[1] + "' (" +
                                 JoinNames(group, 1) + ")");
        }
        hint = std::string(kProgram) + ' ' + command->Name() + " --help";
        if (help) {
            out_ << CommandHelp(*command);
            return kExitSuccess;
        }
        // Parsed only after help is handled, so "COMMAND --help" needs none of the command's
        // required arguments.
        const CCtlArguments arguments = ParseCommandArguments(*command, line.rest);
        const auto device = CDeviceSelection::ParseDevice(line.options.device);
        const bool replaying = device && device->kind == CDeviceSelection::Kind::Replay;
        // In a replay the command writes into heldOutput; out_ gets it only after both replay
        // checks pass.
        CCtlContext context(line.options, environment_, replaying ? heldOutput : out_, err_,
                            scannerFactory_);
        context.SetCommandName(command->Name());
        if (!command->level.Empty()) {
            // Installed, not run here: the context calls it when the command needs the user level.
            // Commands with no level skip it.
            context.SetAccessCheck([this, command, &context] {
                ctl::RequireUserLevel(environment_, command->level, command->Name(),
                                      ctl::KeyFeedbackFor(context));
            });
        }
        // A replay that parted from its trace ends with that, whatever the command made of
        // it; a procedure may have shown the message already.
        const auto endReplay = [&](const std::string& message) {
            // A replay's held result is thrown away, so a run that parted from its trace prints
            // only the failure.
            heldOutput.str({});
            if (!context.WasShown(message)) {
                err_ << message << '\n';
            }
            if (json) {
                out_ << ctl::JsonLine({{"format", 1}, {"error", {{"message", message}}}}) << '\n';
            }
            return kExitCommandError;
        };
        // The inner catch reads the context while it is still alive; the outer handlers run after
        // it is destroyed, so they get failureHint and failureShown instead.
        try {
            command->run(context, arguments);
        } catch (const CCmdError& error) {
            // A mismatch outranks the command's own error, since that error may only be a result
            // of the diverging replay.
            if (auto mismatch = context.ReplayMismatch()) {
                return endReplay(*mismatch);
            }
            failureHint = context.ExplainFailure(error);
            failureShown = context.WasShown(error.Text());
            throw;
        } catch (const std::exception&) {
            if (auto mismatch = context.ReplayMismatch()) {
                return endReplay(*mismatch);
            }
            throw;
        }
        // The command may have swallowed the mismatch, or left commands of the trace unsent:
        // either way the run did not do what was recorded.
        if (auto problem = context.ReplayMismatch()) {
            return endReplay(*problem);
        }
        if (auto problem = context.ReplayUnplayed()) {
            return endReplay(*problem);
        }
        // Empty unless replaying, because otherwise the command wrote to out_ directly.
        out_ << heldOutput.str();
        // A command that finished its work although asked to stop still ends as interrupted,
        // as the shell expects of a process that got the signal.
        if (CInterruptFlag::Raised()) {
            // Takes priority over the trace check and the context's failure flag.
            return CInterruptFlag::ExitStatus();
        }
        // The trace was asked for: a run whose trace ended early did not do all it was asked.
        if (!context.TraceComplete()) {
            return kExitCommandError;
        }
        // The command may have reported failures without throwing; the context's flag then still
        // gives exit status 1.
        return context.Failed() ? kExitCommandError : kExitSuccess;
    } catch (const CCtlUsageError& error) {
        // Usage errors never print JSON, even with --json.
        err_ << kProgram << ": " << error.what() << '\n'
             << "Try '" << hint << "' for more information.\n";
        return kExitUsage;
    } catch (const CCmdError& error) {
        // Held output is printed before the error lines; after endReplay it would be empty, but
        // that path returns before this handler.
        out_ << heldOutput.str();
        // A procedure may have shown the text already, with what it left after it.
        if (!failureShown) {
            err_ << error.Text() << '\n';
        }
        if (!failureHint.empty()) {
            err_ << failureHint << '\n';
        }
        if (json) {
            nlohmann::json object = ErrorObject(error);
            if (!failureHint.empty()) {
                object["error"]["hint"] = failureHint;
            }
            out_ << ctl::JsonLine(object) << '\n';
        }
        // An interrupted command ends with the interrupt's exit status rather than 1, even when it
        // failed with a scanner error.
        return CInterruptFlag::Raised() ? CInterruptFlag::ExitStatus() : kExitCommandError;
    } catch (const std::exception& error) {
        // Also catches failures from the parts of the line handled before any command ran, other
        // than usage errors.
        out_ << heldOutput.str();
        // Failures outside the scanner's commands (a file that cannot be written, ...).
        err_ << error.what() << '\n';
        if (json) {
            out_ << ctl::JsonLine({{"format", 1}, {"error", {{"message", error.what()}}}}) << '\n';
        }
        return CInterruptFlag::Raised() ? CInterruptFlag::ExitStatus() : kExitCommandError;
    }
}
