#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestPaths.h"

// The user documentation's examples run exactly as written. Every fenced block marked `sh`
// in the pages below is a shell example and runs as one bash script (stopping at the first
// failing command) in a fresh folder, with a fresh default state folder for the simulated
// scanner and hxd118ctl on the search path, on a computer set up for the tool: the profile
// holds the administrator's key, as the pages say. Every block marked `json` in the simulator's
// page is a configuration file and must be accepted as one. New examples are picked up as
// they are written; a block that is not meant to run is fenced without these markers.
namespace {

const char* const kPages[] = {"docs/hxd118ctl.md", "docs/simulator.md"};

struct Example {
    std::string page;
    int line = 0;  // of the opening fence
    std::string language;
    std::string text;
};

std::vector<Example> Examples(const std::string& page) {
    std::ifstream in(TestPaths::SourceDir() / page);
    std::string line;
    int number = 0;
    Example* open = nullptr;
    std::vector<Example> all;
    while (std::getline(in, line)) {
        ++number;
        const auto start = line.find_first_not_of(' ');
        const bool fence = start != std::string::npos && line.compare(start, 3, "```") == 0;
        if (open == nullptr && fence) {
            all.push_back({page, number, line.substr(start + 3), ""});
            open = &all.back();
        } else if (open != nullptr && fence) {
            open = nullptr;
        } else if (open != nullptr) {
            open->text += line + '\n';
        }
    }
    return all;
}

struct Outcome {
    int status = -1;
    std::string output;
};

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs a script with bash in folder, the program's folder first on the search path, and
// a private home and state folder.
Outcome RunScript(const std::string& script, const std::filesystem::path& folder) {
    const auto scriptFile = folder / ".example.sh";
    std::ofstream(scriptFile) << "set -euo pipefail\n" << script;
    const std::filesystem::path profile = folder / ".config/Norvel/Corvid-ServiceTool";
    std::filesystem::create_directories(profile);
    std::ofstream(profile / "HXD118 Tool.ini") << "[General]\nKey=EGRET\n";
    const std::filesystem::path program(HXD118_CTL_PROGRAM);
    const std::string command =
        "cd " + ShellQuoted(folder.string()) +
        " && env -u HXD118_DEVICE HOME=" + ShellQuoted((folder / ".home").string()) +
        " XDG_STATE_HOME=" + ShellQuoted((folder / ".state").string()) +
        " XDG_CONFIG_HOME=" + ShellQuoted((folder / ".config").string()) +
        " PATH=" + ShellQuoted(program.parent_path().string()) + ":\"$PATH\" bash " +
        ShellQuoted(scriptFile.string()) + " </dev/null 2>&1";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    char buffer[4096];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        outcome.output.append(buffer, read);
    }
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(DocsExamples, EveryShellExampleRunsAsWritten) {
    int ran = 0;
    for (const char* page : kPages) {
        for (const auto& example : Examples(page)) {
            if (example.language != "sh") {
                continue;
            }
            TestPaths::ScopedTempDir folder;
            const Outcome outcome = RunScript(example.text, folder.Path());
            EXPECT_EQ(outcome.status, 0) << example.page << ':' << example.line << '\n'
                                         << example.text << "--- output:\n"
                                         << outcome.output;
            ++ran;
        }
    }
    EXPECT_GT(ran, 0) << "no examples found";
}

TEST(DocsExamples, EveryConfigurationOfTheSimulatorIsAccepted) {
    int ran = 0;
    for (const auto& example : Examples("docs/simulator.md")) {
        if (example.language != "json") {
            continue;
        }
        TestPaths::ScopedTempDir folder;
        std::ofstream(folder.Path() / "example.json") << example.text;
        const Outcome outcome = RunScript(
            "hxd118ctl --device sim --sim-config example.json --sim-state state identify\n",
            folder.Path());
        EXPECT_EQ(outcome.status, 0) << example.page << ':' << example.line << '\n'
                                     << example.text << "--- output:\n"
                                     << outcome.output;
        ++ran;
    }
    EXPECT_GT(ran, 0) << "no configurations found";
}

}  // namespace
