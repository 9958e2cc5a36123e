/*
 * Checks that the command-line manual and the program's own command table agree, in both
 * directions. SetUp reads docs/hxd118ctl.md, cuts its "## Commands" section into "###"
 * subsections, and takes the command list from a CCtlApp object. The tests then match headings to
 * commands through Alternatives and LeadingWords. One test looks for every command and its options
 * in a subsection. Another checks that each heading alternative names a real command or group, and
 * uses only that command's options. The third runs --help and looks for each global option in
 * backquotes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CCtlApp.h"
#include "cli/CtlRunner.h"
#include "support/TestPaths.h"

// hxd118ctl's document is also its manual page; it must name every command and option that
// the program's --help names, and nothing that the program does not have.
namespace {

using Words = std::vector<std::string>;

// One "### ..." subsection of the document's "## Commands" section.
struct Subsection {
    std::string heading;
    std::string text;  // heading and body
};

// Lines before the first "### " in the section belong to no subsection and are dropped. Any "## "
// heading ends the section, and only the exact line "## Commands" starts it again.
std::vector<Subsection> CommandSubsections(const std::string& document) {
    std::istringstream in(document);
    std::string line;
    bool inCommands = false;
    std::vector<Subsection> found;
    while (std::getline(in, line)) {
        // "### " headings never match here, since their third character is '#', not a space.
        if (line.rfind("## ", 0) == 0) {
            inCommands = line == "## Commands";
            continue;
        }
        if (!inCommands) {
            continue;
        }
        if (line.rfind("### ", 0) == 0) {
            found.push_back({line.substr(4), line + '\n'});
        } else if (!found.empty()) {
            found.back().text += line + '\n';
        }
    }
    return found;
}

// "sim paper [SHEETS] | sim chart test|blank" -> its alternatives; a "|" or "," inside
// brackets belongs to the alternative ("[--gray | --color]").
Words Alternatives(const std::string& heading) {
    Words parts;
    std::string part;
    int depth = 0;
    // Example: "sim paper [SHEETS] | sim chart test|blank" splits into "sim paper [SHEETS]" and
    // "sim chart test|blank". The "|" in test|blank stays, because only a bar with a space on each
    // side separates.
    for (std::size_t i = 0; i < heading.size(); ++i) {
        const char c = heading[i];
        depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        const bool bar = heading.compare(i, 3, " | ") == 0;
        const bool comma = heading.compare(i, 2, ", ") == 0;
        if (depth == 0 && (bar || comma)) {
            parts.push_back(part);
            part.clear();
            // The loop's ++i adds one more, so all three characters of " | " or both of ", " are
            // skipped.
            i += bar ? 2 : 1;
            continue;
        }
        part += c;
    }
    parts.push_back(part);
    return parts;
}

// The command words an alternative starts with: up to the first argument or option.
Words LeadingWords(const std::string& alternative) {
    std::istringstream in(alternative);
    Words words;
    std::string word;
    while (in >> word) {
        // A word is an argument if it opens a bracket or an option, holds a bare bar, or has any
        // capital letter. So "sim chart test|blank" gives {"sim", "chart"} and "adjust NAME" gives
        // {"adjust"}.
        const bool argument = word[0] == '[' || word[0] == '-' ||
                              word.find('|') != std::string::npos ||
                              word.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos;
        if (argument) {
            break;
        }
        words.push_back(word);
    }
    return words;
}

std::set<std::string> OptionsIn(const std::string& text) {
    std::set<std::string> options;
    std::size_t at = 0;
    // Takes each "--" followed by at least one letter, digit or hyphen, up to the next other
    // character. "[--gray | --color]" gives --gray and --color, while a bare "--" adds nothing.
    while ((at = text.find("--", at)) != std::string::npos) {
        std::size_t end = at + 2;
        while (end < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) {
            ++end;
        }
        if (end > at + 2) {
            options.insert(text.substr(at, end - at));
        }
        at = end;
    }
    return options;
}

// An empty prefix matches any word list.
bool IsPrefix(const Words& prefix, const Words& words) {
    return prefix.size() <= words.size() && std::equal(prefix.begin(), prefix.end(), words.begin());
}

std::string Joined(const Words& words) {
    std::string text;
    for (const auto& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

class CtlManualTest : public testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(TestPaths::SourceDir() / "docs" / "hxd118ctl.md");
        ASSERT_TRUE(in) << "docs/hxd118ctl.md";
        std::ostringstream text;
        text << in.rdbuf();
        document_ = text.str();
        subsections_ = CommandSubsections(document_);
        ASSERT_FALSE(subsections_.empty()) << "no \"## Commands\" section with subsections";
        std::ostringstream out, err;
        // Only the command table is read; the app is never run, so its streams stay empty.
        CCtlApp app(out, err, CCtlEnvironment{});
        commands_ = app.Commands();
    }

    // The subsection that documents a command: the one whose heading names it, or names its
    // group with NAME and lists it in backquotes ("adjust NAME" and `leds`).
    const Subsection* DocumentedIn(const CCtlCommand& command) const {
        // Subsections are tried in document order, and the first match wins.
        for (const auto& subsection : subsections_) {
            for (const auto& alternative : Alternatives(subsection.heading)) {
                const Words words = LeadingWords(alternative);
                if (words == command.words) {
                    return &subsection;
                }
                // rest is what follows the leading words, as rejoined with single spaces. For
                // "adjust NAME" it is " NAME", so "adjust leds" is found there when `leds` appears
                // in that subsection.
                const std::string rest = alternative.substr(Joined(words).size());
                if (!words.empty() && rest == " NAME" && command.words.size() == words.size() + 1 &&
                    IsPrefix(words, command.words) &&
                    subsection.text.find('`' + command.words.back() + '`') != std::string::npos) {
                    return &subsection;
                }
            }
        }
        return nullptr;
    }

    std::string document_;
    std::vector<Subsection> subsections_;
    std::vector<CCtlCommand> commands_;
};

TEST_F(CtlManualTest, DocumentsEveryCommandWithItsOptions) {
    for (const auto& command : commands_) {
        const Subsection* subsection = DocumentedIn(command);
        if (subsection == nullptr) {
            ADD_FAILURE() << "'" << command.Name() << "' is not documented under ## Commands";
            continue;
        }
        // An option counts if it appears anywhere in the subsection's heading or body.
        const std::set<std::string> documented = OptionsIn(subsection->text);
        for (const auto& option : command.options) {
            EXPECT_TRUE(documented.count(option.name))
                << option.name << " of '" << command.Name() << "' is not in \"### "
                << subsection->heading << "\"";
        }
    }
}

TEST_F(CtlManualTest, NamesNoCommandOrOptionTheProgramLacks) {
    for (const auto& subsection : subsections_) {
        for (const auto& alternative : Alternatives(subsection.heading)) {
            SCOPED_TRACE("### " + subsection.heading + " -> " + alternative);
            const Words words = LeadingWords(alternative);
            const CCtlCommand* exact = nullptr;
            bool group = false;
            for (const auto& command : commands_) {
                if (command.words == words) {
                    exact = &command;
                }
                // group is true when the leading words are a non-empty prefix of some command, as
                // "adjust" is of "adjust leds"; an exact match sets it too.
                group = group || (!words.empty() && IsPrefix(words, command.words));
            }
            EXPECT_TRUE(exact != nullptr || group) << "no such command: '" << Joined(words) << "'";
            // A heading that names only a group has no option list to check against.
            if (exact == nullptr) {
                continue;
            }
            std::set<std::string> known;
            for (const auto& option : exact->options) {
                known.insert(option.name);
            }
            for (const auto& option : OptionsIn(alternative)) {
                EXPECT_TRUE(known.count(option)) << option << " is no option of " << exact->Name();
            }
        }
    }
}

TEST_F(CtlManualTest, DocumentsEveryGlobalOptionOfTheHelp) {
    const CtlRun help = RunCtl({"--help"});
    ASSERT_EQ(help.status, 0);
    const std::size_t start = help.out.find("Global options");
    ASSERT_NE(start, std::string::npos);
    std::istringstream lines(help.out.substr(start));
    std::string line;
    std::set<std::string> globals;
    while (std::getline(lines, line)) {
        // Only lines after "Global options" that start with two spaces and a dash count. The first
        // word is kept without a trailing comma, so "  -d, --device" would give "-d".
        if (line.rfind("  -", 0) == 0) {
            std::istringstream words(line);
            std::string first;
            words >> first;
            globals.insert(first.back() == ',' ? first.substr(0, first.size() - 1) : first);
        }
    }
    // Expecting at least five keeps a help layout that this parsing no longer reads from passing
    // with nothing checked.
    EXPECT_GE(globals.size(), 5u);
    for (const auto& option : globals) {
        // The option is looked for after a backquote anywhere in the document, not only under
        // Commands.
        EXPECT_NE(document_.find('`' + option), std::string::npos) << option;
    }
}

}  // namespace
