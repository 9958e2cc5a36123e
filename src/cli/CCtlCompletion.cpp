/*
 * Computes shell completion candidates for the last word of the command line, the one being typed.
 * Complete replays the earlier words the way the front end parses them, tracking global options,
 * the longest matching command, its positional arguments and whether an option still waits for its
 * value. An Answer collects the matches: plain words that extend the typed text, each once, plus
 * "@files" and "@dirs" lines that ask for path completion after a prefix. What a value takes is
 * read from the names in a command's usage text.
 */
#include "cli/CCtlCompletion.h"

#include <algorithm>
#include <optional>
#include <sstream>

namespace {

constexpr const char* kDevices[] = {"sim", "sti", "aspi"};
constexpr const char* kReplay = "replay:";
constexpr const char* kSeed = "seed:";

bool TextStartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// What an option's value or a positional argument takes, from its name in the usage
// ("FILE", "FILE-or-HEX", "OUT.html", "DIR", "test|blank").
struct ValueKind {
    enum class Kind { Nothing, Files, Folders, Choices } kind = Kind::Nothing;
    std::vector<std::string> choices;
};

// Brackets go first so "[FILE]" reads as FILE. The tests run in order, so "FILE-or-HEX" and
// "OUT.html" are files and "FILE|DIR" is files too; "test|blank" gives the choices test and blank.
// Any other name offers nothing.
ValueKind KindOf(std::string name) {
    name.erase(std::remove(name.begin(), name.end(), '['), name.end());
    name.erase(std::remove(name.begin(), name.end(), ']'), name.end());
    if (name.find("FILE") != std::string::npos || name.rfind("OUT.", 0) == 0) {
        return {ValueKind::Kind::Files, {}};
    }
    if (name.find("DIR") != std::string::npos) {
        return {ValueKind::Kind::Folders, {}};
    }
    if (name.find('|') != std::string::npos) {
        ValueKind kind{ValueKind::Kind::Choices, {}};
        std::istringstream in(name);
        std::string choice;
        while (std::getline(in, choice, '|')) {
            kind.choices.push_back(choice);
        }
        return kind;
    }
    return {};
}

// The argument names of a command's usage, in order; the last may repeat ("FILE...").
struct Positionals {
    std::vector<std::string> names;
    bool lastRepeats = false;
};

// Reading stops at the first word holding "--". "FILE..." gives the name FILE with lastRepeats
// set; a bare "..." is kept as it is, since the name must be longer than three characters.
Positionals PositionalsOf(const CCtlCommand& command) {
    Positionals positionals;
    std::istringstream in(command.arguments);
    std::string name;
    while (in >> name) {
        // "[--in N | --out FILE]" in an argument string is no positional.
        if (name.find("--") != std::string::npos) {
            break;
        }
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "...") == 0) {
            positionals.lastRepeats = true;
            name.resize(name.size() - 3);
        }
        positionals.names.push_back(name);
    }
    return positionals;
}

// Only an option with a value name counts; a flag, an unknown name or a null command gives
// nothing, so the next word is not taken as its value.
std::optional<std::string> ValueNameOf(const CCtlCommand* command, const std::string& option) {
    if (command == nullptr) {
        return std::nullopt;
    }
    for (const auto& candidate : command->options) {
        if (candidate.name == option && !candidate.valueName.empty()) {
            return candidate.valueName;
        }
    }
    return std::nullopt;
}

const CCtlCompletion::GlobalOption* FindGlobal(const std::string& name) {
    for (const auto& option : CCtlCompletion::GlobalOptions()) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

class Answer {
public:
    explicit Answer(const std::string& typed) : typed_(typed) {}

    // Offer keeps only words that start with the typed text and skips duplicates; Files and
    // Folders add their lines without that test.
    void Offer(const std::string& word) {
        if (TextStartsWith(word, typed_) &&
            std::find(lines_.begin(), lines_.end(), word) == lines_.end()) {
            lines_.push_back(word);
        }
    }
    void Files(const std::string& prefix) { lines_.push_back("@files " + prefix); }
    void Folders(const std::string& prefix) { lines_.push_back("@dirs " + prefix); }

    // A value typed after prefix ("--device=" or nothing).
    void Value(const ValueKind& kind, const std::string& prefix) {
        switch (kind.kind) {
            case ValueKind::Kind::Files:
                Files(prefix);
                break;
            case ValueKind::Kind::Folders:
                Folders(prefix);
                break;
            case ValueKind::Kind::Choices:
                for (const auto& choice : kind.choices) {
                    Offer(prefix + choice);
                }
                break;
            case ValueKind::Kind::Nothing:
                break;
        }
    }
    void GlobalValue(CCtlCompletion::Value value, const std::string& prefix) {
        switch (value) {
            case CCtlCompletion::Value::Device:
                for (const char* device : kDevices) {
                    Offer(prefix + device);
                }
                // Once the typed word starts with "replay:", the rest is a path, so files are
                // offered after that prefix; before that, "replay:" is offered as a word.
                if (TextStartsWith(typed_, prefix + kReplay)) {
                    Files(prefix + kReplay);
                } else {
                    Offer(prefix + kReplay);
                }
                break;
            case CCtlCompletion::Value::Folder:
                Folders(prefix);
                break;
            case CCtlCompletion::Value::File:
                Files(prefix);
                break;
            case CCtlCompletion::Value::ConfigFile:
                // Once the typed word starts with "seed:", nothing is offered; before that, both
                // files and the "seed:" word are.
                if (!TextStartsWith(typed_, prefix + kSeed)) {
                    Files(prefix);
                    Offer(prefix + kSeed);
                }
                break;
            case CCtlCompletion::Value::None:
                break;
        }
    }

    // Callable only on an rvalue, so the lines are moved out and the Answer is used up.
    std::vector<std::string> Lines() && { return std::move(lines_); }

private:
    std::string typed_;
    std::vector<std::string> lines_;
};

}  // namespace

// The function-local static is built once on first use; its order is the order in which the
// globals are offered.
const std::vector<CCtlCompletion::GlobalOption>& CCtlCompletion::GlobalOptions() {
    static const std::vector<GlobalOption> options = {
        {"--device", Value::Device},
        {"--sim-state", Value::Folder},
        {"--sim-config", Value::ConfigFile},
        {"--trace", Value::File},
        {"--json", Value::None},
        {"--quiet", Value::None},
        {"--verbose", Value::None},
        {"--help", Value::None},
        {"-h", Value::None},
        {"--version", Value::None},
    };
    return options;
}

std::vector<std::string> CCtlCompletion::Complete(const std::vector<std::string>& words) const {
    // An empty word list completes an empty word, which every offered word matches.
    const std::string typed = words.empty() ? std::string() : words.back();
    Answer answer(typed);

    // Read the words before the one being typed as the front end reads them: global options
    // anywhere, the command's words up to the first other option, then its arguments.
    std::vector<std::string> commandWords;
    std::vector<std::string> positionals;
    bool leading = true;
    bool afterDashes = false;
    bool helpWord = false;
    const CCtlCommand* command = nullptr;
    std::optional<GlobalOption> pendingGlobal;
    std::optional<std::string> pendingValueName;
    // Picks the longest command whose words start commandWords: with the words counters set-total,
    // "counters set-total" wins over "counters". Extra command words after it are counted as its
    // arguments below.
    const auto findCommand = [this, &commandWords]() -> const CCtlCommand* {
        const CCtlCommand* best = nullptr;
        for (const auto& candidate : commands_) {
            const auto& w = candidate.words;
            if (w.size() <= commandWords.size() &&
                std::equal(w.begin(), w.end(), commandWords.begin()) &&
                (best == nullptr || w.size() > best->words.size())) {
                best = &candidate;
            }
        }
        return best;
    };
    // The last word is the one being typed, so only the words before it are read.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const std::string& word = words[i];
        // The word after an option that takes a separate value is that value and is skipped whole.
        if (pendingGlobal || pendingValueName) {
            pendingGlobal.reset();
            pendingValueName.reset();
            continue;
        }
        // A lone "-" is not an option, and after "--" no word is.
        const bool option = !afterDashes && word.size() > 1 && word[0] == '-';
        if (!afterDashes && word == "--") {
            afterDashes = true;
            leading = false;
        } else if (option) {
            const std::string name = word.substr(0, word.find('='));
            const bool inlineValue = name.size() < word.size();
            // Global options may stand anywhere and do not end the command words; one that needs a
            // value given without '=' claims the next word.
            if (const GlobalOption* global = FindGlobal(name)) {
                if (global->value != Value::None && !inlineValue) {
                    pendingGlobal = *global;
                }
                continue;
            }
            // Any other option ends the command words, so the command is fixed from those gathered
            // so far and the option may claim the next word.
            leading = false;
            command = findCommand();
            if (auto valueName = ValueNameOf(command, name); valueName && !inlineValue) {
                pendingValueName = *valueName;
            }
        } else if (leading && commandWords.empty() && positionals.empty() && word == "help" &&
                   !helpWord) {
            helpWord = true;
        } else if (leading) {
            commandWords.push_back(word);
        } else {
            positionals.push_back(word);
        }
    }
    // Needed when no command option was seen, since the loop looks the command up only at such an
    // option.
    command = findCommand();

    // An option still waiting for its value decides the answer alone.
    if (pendingGlobal) {
        answer.GlobalValue(pendingGlobal->value, "");
        return std::move(answer).Lines();
    }
    if (pendingValueName) {
        answer.Value(KindOf(*pendingValueName), "");
        return std::move(answer).Lines();
    }
    if (!afterDashes && !typed.empty() && typed[0] == '-') {
        // With '=' typed, the value is completed after "name=": "--trace=" gives "@files
        // --trace=". An unknown name offers nothing.
        if (const auto equals = typed.find('='); equals != std::string::npos) {
            const std::string name = typed.substr(0, equals);
            if (const GlobalOption* global = FindGlobal(name)) {
                answer.GlobalValue(global->value, name + "=");
            } else if (auto valueName = ValueNameOf(command, name)) {
                answer.Value(KindOf(*valueName), name + "=");
            }
            return std::move(answer).Lines();
        }
        for (const auto& global : GlobalOptions()) {
            answer.Offer(global.name);
        }
        // Under help, or with no command found, only the global options are offered.
        if (command != nullptr && !helpWord) {
            for (const auto& option : command->options) {
                answer.Offer(option.name);
            }
        }
        return std::move(answer).Lines();
    }
    // The next word of a longer command ("counters" -> "set-total").
    if (leading) {
        if (commandWords.empty() && !helpWord) {
            answer.Offer("help");
        }
        for (const auto& candidate : commands_) {
            const auto& w = candidate.words;
            if (w.size() > commandWords.size() &&
                std::equal(commandWords.begin(), commandWords.end(), w.begin())) {
                answer.Offer(w[commandWords.size()]);
            }
        }
    }
    // The command's own arguments.
    if (command != nullptr && !helpWord) {
        const Positionals expected = PositionalsOf(*command);
        // Extra command words past the matched command are its arguments too: counters set-total 5
        // matched to the two-word command with no later positionals gives index 1.
        const std::size_t index = commandWords.size() - command->words.size() + positionals.size();
        if (index < expected.names.size()) {
            answer.Value(KindOf(expected.names[index]), "");
        } else if (expected.lastRepeats && !expected.names.empty()) {
            answer.Value(KindOf(expected.names.back()), "");
        }
    }
    return std::move(answer).Lines();
}
