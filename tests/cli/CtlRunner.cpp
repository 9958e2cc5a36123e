/*
 * Runs CCtlApp in-process with string streams, and keeps a simulated scanner in temporary folders
 * for the tests. CtlSimScanner::Run prepends the simulator options and a default key file, then
 * goes through RunCtl, so separate runs share only the state folder and the configuration file.
 */
#include "CtlRunner.h"

#include <fstream>
#include <sstream>

#include "cli/CCtlApp.h"

CtlRun RunCtl(const std::vector<std::string>& args, const CCtlEnvironment& environment) {
    std::ostringstream out;
    std::ostringstream err;
    CCtlApp app(out, err, environment);
    CtlRun run;
    run.status = app.Run(args);
    run.out = out.str();
    run.err = err.str();
    return run;
}

CCtlEnvironment WithKeyFile(const std::filesystem::path& folder, const std::string& key,
                            CCtlEnvironment environment) {
    // The key is written with a trailing newline into the given folder, and the changed copy is
    // returned.
    environment.keyFile = folder / "hxd118ctl.key";
    std::ofstream(environment.keyFile) << key << '\n';
    return environment;
}

// state_ is built from folder_ in the initializer, which works because folder_ is declared first;
// the key is set so that commands which change the scanner run by default.
CtlSimScanner::CtlSimScanner(const std::string& configJson) : state_(folder_.Path() / "state") {
    UseKey("EGRET");
    // An empty configuration writes no file and leaves config_ empty, so Run passes no
    // --sim-config.
    if (!configJson.empty()) {
        config_ = folder_.Path() / "sim.json";
        std::ofstream(config_) << configJson;
    }
}

CtlRun CtlSimScanner::Run(std::vector<std::string> args, const CCtlEnvironment& environment) const {
    // The simulator options come before the caller's arguments.
    std::vector<std::string> line = {"--device", "sim", "--sim-state", state_.string()};
    if (!config_.empty()) {
        line.push_back("--sim-config");
        line.push_back(config_.string());
    }
    line.insert(line.end(), args.begin(), args.end());
    CCtlEnvironment withKey = environment;
    // A key file named by the caller takes precedence over the scanner's own.
    if (withKey.keyFile.empty()) {
        withKey.keyFile = keyFile_;
    }
    return RunCtl(line, withKey);
}

void CtlSimScanner::UseKey(const std::string& key) {
    // Clearing first means an empty key leaves runs with no key file.
    keyFile_.clear();
    if (!key.empty()) {
        keyFile_ = keyFolder_.Path() / "hxd118ctl.key";
        std::ofstream(keyFile_) << key << '\n';
    }
}
