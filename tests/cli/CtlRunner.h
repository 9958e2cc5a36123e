#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CCtlEnvironment.h"
#include "support/TestPaths.h"

// Runs hxd118ctl in-process and keeps what it printed.
struct CtlRun {
    int status = -1;
    std::string out;
    std::string err;

    nlohmann::json Json() const { return nlohmann::json::parse(out); }
};

CtlRun RunCtl(const std::vector<std::string>& args, const CCtlEnvironment& environment = {});

// Whether text (what a run printed) holds part anywhere.
inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The environment with a key file in folder holding key, as on a computer set up with that
// key beside the program.
CCtlEnvironment WithKeyFile(const std::filesystem::path& folder, const std::string& key = "EGRET",
                            CCtlEnvironment environment = {});

// A simulated scanner in a private state folder, configured by the test; each Run is a
// separate hxd118ctl run against it, as separate processes would be. Like a service bench
// set up for the tool, the runs find the administrator's key in a key file (UseKey changes
// it), so that commands that change the scanner run.
class CtlSimScanner {
public:
    // The configuration file's JSON text; empty for the simulator's defaults.
    explicit CtlSimScanner(const std::string& configJson = "");

    CtlRun Run(std::vector<std::string> args, const CCtlEnvironment& environment = {}) const;
    // Runs that do not name a key file of their own get one holding this key, as if it lay
    // beside the program; an empty key removes it.
    void UseKey(const std::string& key);
    std::filesystem::path Folder() const { return folder_.Path(); }

private:
    TestPaths::ScopedTempDir folder_;
    std::filesystem::path state_;
    std::filesystem::path config_;
    TestPaths::ScopedTempDir keyFolder_;  // apart, so that the key is no file of the test's
    std::filesystem::path keyFile_;
};
