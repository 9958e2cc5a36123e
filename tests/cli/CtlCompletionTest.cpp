/*
 * Tests the bash completion script and the in-process completion against the command table and the
 * help text. BashCompletes writes a bash script that sources the completion file, sets COMP_WORDS,
 * COMP_CWORD, COMP_LINE and COMP_POINT, calls _hxd118ctl and prints COMPREPLY, and the test
 * compares the sorted set of candidates for each case. A second test walks every command of the
 * table word by word through CCtlCompletion::Complete and then asks for its options. A third
 * parses the Global options section of the --help output and compares it with
 * CCtlCompletion::GlobalOptions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CCtlApp.h"
#include "cli/CCtlCompletion.h"
#include "cli/CtlRunner.h"
#include "support/TestPaths.h"

namespace {

using Words = std::vector<std::string>;

// Both streams are thrown away; only the command table of a default-built app is wanted.
std::vector<CCtlCommand> Commands() {
    std::ostringstream out, err;
    return CCtlApp(out, err, CCtlEnvironment{}).Commands();
}

// Wraps the text in single quotes for the shell, turning each embedded quote into '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Sources the completion file in bash, sets the words as bash splits them (the program
// first, the last word being typed) and returns what the function offers, sorted.
std::set<std::string> BashCompletes(const std::filesystem::path& folder, const Words& words) {
    // The script runs in the given folder so that file candidates are its entries; if cd fails,
    // exit 9 makes pclose report a failure.
    std::string script = "cd " + Quoted(folder.string()) + " || exit 9\nsource " +
                         Quoted((TestPaths::SourceDir() / "data/completion/hxd118ctl").string()) +
                         "\nCOMP_WORDS=(" + Quoted(HXD118_CTL_PROGRAM);
    // The line as typed: "=" and ":" stand against their neighbours.
    std::string typed = HXD118_CTL_PROGRAM;
    for (std::size_t i = 0; i < words.size(); ++i) {
        script += ' ' + Quoted(words[i]);
        // A word that is "=" or ":" or follows one is appended without a space, so {"--device",
        // "=", "a"} types "hxd118ctl --device=a", as readline would see it.
        const bool joined = words[i] == "=" || words[i] == ":" ||
                            (i > 0 && (words[i - 1] == "=" || words[i - 1] == ":"));
        typed += (joined ? "" : " ") + words[i];
    }
    // COMP_WORDS holds the program at index 0, so words.size() is the index of the last word, the
    // one being typed; COMP_POINT puts the cursor at the end of the line.
    script += ")\nCOMP_CWORD=" + std::to_string(words.size()) + "\nCOMP_LINE=" + Quoted(typed) +
              "\nCOMP_POINT=" + std::to_string(typed.size()) +
              "\n_hxd118ctl\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    // The script lives in a temporary folder of its own so that complete.sh never shows up among
    // the files offered.
    const TestPaths::ScopedTempDir scriptFolder;  // apart, not among the names offered
    const std::filesystem::path file = scriptFolder.Path() / "complete.sh";
    std::ofstream(file) << script;
    // Standard error is merged in, so any bash error lands in the failure message and among the
    // candidates.
    FILE* pipe = popen(("bash --norc " + Quoted(file.string()) + " 2>&1").c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    // pclose returns the script's exit status, which must be zero.
    EXPECT_EQ(pipe != nullptr ? pclose(pipe) : -1, 0) << output;
    std::set<std::string> offered;
    std::istringstream lines(output);
    std::string line;
    // With an empty COMPREPLY, printf still prints one blank line; skipping empty lines turns that
    // into an empty set.
    while (std::getline(lines, line)) {
        if (!line.empty()) {
            offered.insert(line);
        }
    }
    return offered;
}

TEST(CtlCompletionTest, BashOffersCommandsOptionsDevicesAndFiles) {
    TestPaths::ScopedTempDir folder;
    std::filesystem::create_directory(folder.Path() / "states");
    for (const char* name : {"fw.mot", "trace.jsonl", "unit.json"}) {
        std::ofstream(folder.Path() / name) << "x";
    }
    // The directory states is a candidate too, alongside the three files.
    const std::set<std::string> files = {"fw.mot", "states", "trace.jsonl", "unit.json"};
    struct Case {
        Words words;  // as bash splits them, "=" and ":" apart
        std::set<std::string> offered;
    };
    const Case cases[] = {
        {{"co"}, {"counters"}},
        {{"counters", ""}, {"set-total", "set-second", "clear"}},
        {{"--json", "counters", "set"}, {"set-total", "set-second"}},
        {{"help", "fi"}, {"firmware"}},
        {{"sim", "chart", ""}, {"test", "blank"}},
        {{"sim", "key", "stop", "--r"}, {"--release"}},
        {{"--dev"}, {"--device"}},
        {{"--device", ""}, {"sim", "sti", "aspi", "replay:"}},
        {{"--device", "=", "a"}, {"aspi"}},
        // Readline replaces only what follows the last "=" or ":": the candidates must not
        // bring them again ("--device==sim", "replay::trace.jsonl").
        {{"--device", "="}, {"sim", "sti", "aspi", "replay:"}},
        {{"--device", "replay", ":"}, files},
        {{"--device", "replay", ":", "tr"}, {"trace.jsonl"}},
        {{"--device", "=", "replay", ":", "tr"}, {"trace.jsonl"}},
        {{"--sim-config", "=", "seed", ":"}, {}},
        {{"--trace", "=", "st"}, {"states"}},
        {{"--sim-state", ""}, {"states"}},
        {{"--sim-config", "se"}, {"seed:"}},
        {{"firmware", "load", ""}, files},
        {{"firmware", "load", "fw.mot", "--"},
         {"--device", "--sim-state", "--sim-config", "--trace", "--json", "--quiet", "--verbose",
          "--help", "--version", "--reset", "--yes"}},
        {{"--trace", "tr"}, {"trace.jsonl"}},
        {{"scan", "--dpi", "300", "--out", "f"}, {"fw.mot"}},
        {{"scan", "--out", "=", "u"}, {"unit.json"}},
        {{"results", "fw.mot", "t"}, {"trace.jsonl"}},
        {{"report", "u"}, {"unit.json"}},
        {{"adjust", "preview-registration", "--picture", "f"}, {"fw.mot"}},
        {{"mem", "save", "0", "100", "s"}, {"states"}},
        // A number is typed, not completed; nothing is offered in its place.
        {{"counters", "set-total", ""}, {}},
        {{"bogus", ""}, {}},
    };
    // The trace names the words of a failing case.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        EXPECT_EQ(BashCompletes(folder.Path(), c.words), c.offered);
    }
}

// Every command of the table can be completed word by word, and each of its options after it.
TEST(CtlCompletionTest, ReachesEveryCommandAndOptionOfTheTable) {
    const auto commands = Commands();
    const CCtlCompletion completion(commands);
    for (const auto& command : commands) {
        SCOPED_TRACE(command.Name());
        Words typed;
        // Each word is asked for by its first letter after the earlier words were typed in full,
        // so the word must be among the candidates.
        for (const auto& word : command.words) {
            Words question = typed;
            question.push_back(word.substr(0, 1));
            const Words offered = completion.Complete(question);
            EXPECT_NE(std::find(offered.begin(), offered.end(), word), offered.end()) << word;
            typed.push_back(word);
        }
        // Typing "--" as the last word asks for options, and each option of the command must be
        // offered.
        typed.push_back("--");
        const Words offered = completion.Complete(typed);
        for (const auto& option : command.options) {
            EXPECT_NE(std::find(offered.begin(), offered.end(), option.name), offered.end())
                << option.name;
        }
    }
}

// The completion's global options are those the help lists.
TEST(CtlCompletionTest, KnowsTheGlobalOptionsOfTheHelp) {
    const CtlRun help = RunCtl({"--help"});
    ASSERT_EQ(help.status, 0);
    // Reading starts at the Global options heading; on lines that begin with "  -", each leading
    // word that starts with "-" is taken, without a trailing comma, so "  -q, --quiet  text" gives
    // -q and --quiet.
    std::istringstream lines(help.out.substr(help.out.find("Global options")));
    std::string line;
    std::set<std::string> listed;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        while (line.rfind("  -", 0) == 0 && words >> word && word[0] == '-') {
            listed.insert(word.back() == ',' ? word.substr(0, word.size() - 1) : word);
        }
    }
    std::set<std::string> known;
    for (const auto& option : CCtlCompletion::GlobalOptions()) {
        known.insert(option.name);
    }
    EXPECT_EQ(known, listed);
}

}  // namespace
