#include "app/CToolArguments.h"

#include <optional>
#include <sstream>

#include "app/CToolUsageError.h"
#include "base/BuildInfo.h"
#include "base/BuildRevision.h"

namespace {

constexpr const char* kProgram = "hxd118tool";
constexpr const char* kReplayPrefix = "replay:";

// "--name=value" or "--name value"; nothing when the word is not this option.
std::optional<std::string> TakeValue(const std::vector<std::string>& args, std::size_t& i,
                                     const std::string& name) {
    const std::string& word = args[i];
    if (word == name) {
        if (i + 1 >= args.size()) {
            throw CToolUsageError("option " + name + " needs a value");
        }
        return args[++i];
    }
    if (word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
        word[name.size()] == '=') {
        return word.substr(name.size() + 1);
    }
    return std::nullopt;
}

void CheckDevice(const std::string& device) {
    if (device.rfind(kReplayPrefix, 0) == 0) {
        if (device.size() == std::string(kReplayPrefix).size()) {
            throw CToolUsageError("--device replay: needs a trace file (replay:FILE)");
        }
        return;
    }
    // The plain names the device selection knows; checked here so that a typo ends the
    // start before any window opens.
    if (device != "sim" && device != "sti" && device != "aspi") {
        throw CToolUsageError("unknown device '" + device +
                              "' (expected sim, sti, aspi or replay:FILE)");
    }
}

// Wraps a paragraph to the help's text column.
std::string Wrapped(const std::string& text, std::size_t indent, std::size_t width) {
    std::istringstream words(text);
    std::string word, line, out;
    const std::string pad(indent, ' ');
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + '\n' + pad;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
}

}  // namespace

const std::vector<CToolArguments::OptionHelp>& CToolArguments::Options() {
    static const std::vector<OptionHelp> options = {
        {"--device NAME",
         "the scanner: sim (the simulated HXD-118), sti (a USB scanner through the still-image "
         "transport), aspi (SCSI generic) or replay:FILE (a recorded trace played back). "
         "Default: the environment variable HXD118_DEVICE, else the profile value Device of "
         "section [General], else sti."},
        {"--trace FILE",
         "record every exchange with the scanner in FILE (JSON Lines), made new with mode "
         "0600. Default: the profile value Trace of section [General]; empty records nothing."},
        {"--help, -h", "show this help and exit."},
        {"--version", "show the version and the source revision and exit."},
    };
    return options;
}

CToolArguments CToolArguments::Parse(const std::vector<std::string>& arguments) {
    CToolArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--help" || word == "-h") {
            parsed.help = true;
        } else if (word == "--version") {
            parsed.version = true;
        } else if (auto trace = TakeValue(arguments, i, "--trace")) {
            // Empty would quietly record nothing although a trace was asked for.
            if (trace->empty()) {
                throw CToolUsageError("--trace needs a file name");
            }
            parsed.traceFile = *trace;
        } else if (auto device = TakeValue(arguments, i, "--device")) {
            CheckDevice(*device);
            parsed.device = *device;
        } else if (word.size() > 1 && word[0] == '-' && word[1] != '-') {
            // Qt's own options are single-dash words; a plain word right after one is its
            // value (-platform offscreen), as the tool itself takes no plain words.
            parsed.rest.push_back(word);
            if (i + 1 < arguments.size() && !arguments[i + 1].empty() &&
                arguments[i + 1][0] != '-') {
                parsed.rest.push_back(arguments[++i]);
            }
        } else if (word.size() > 2 && word[0] == '-') {
            throw CToolUsageError("unknown option '" + word + "'");
        } else {
            throw CToolUsageError("unexpected argument '" + word + "'");
        }
    }
    return parsed;
}

std::string CToolArguments::HelpText() {
    constexpr std::size_t kColumn = 18;
    std::ostringstream help;
    help << "Usage: " << kProgram << " [OPTIONS] [QT OPTIONS]\n\n"
         << "Service and calibration tool for the Norvel HXD-118 document scanner.\n\n"
         << "Options:\n";
    for (const auto& option : Options()) {
        std::string usage = option.usage;
        usage += std::string(usage.size() + 2 <= kColumn ? kColumn - usage.size() : 2, ' ');
        help << "  " << usage << Wrapped(option.text, kColumn + 2, 78 - kColumn - 2) << '\n';
    }
    help << "\nOptions of Qt (-platform NAME, -style NAME, -reverse, ...) are passed to Qt.\n"
         << "Exit status: 0 success, 1 error, 2 bad usage.\n";
    return help.str();
}

std::string CToolArguments::VersionText() {
    // Appended piece by piece: GCC 12 at -O2 takes a chain of temporaries from operator+ for
    // writes past the end of a string and warns (-Warray-bounds) where nothing is wrong.
    std::string text(kProgram);
    text += ' ';
    text += BuildInfo::kVersion;
    text += " (revision ";
    text += BuildRevision();
    text += ")\n";
    text += BuildInfo::kCopyright;
    text += '\n';
    return text;
}
