#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/CCtlCommand.h"
#include "cli/CCtlEnvironment.h"

// hxd118ctl: reads the command line, runs one command and answers the exit status:
// 0 success, 1 command error (its message on standard error, as the desktop tool shows it),
// 2 bad usage (a one-line error and a hint to --help on standard error).
class CCtlApp {
public:
    static constexpr int kExitSuccess = 0;
    static constexpr int kExitCommandError = 1;
    static constexpr int kExitUsage = 2;

    CCtlApp(std::ostream& out, std::ostream& err, CCtlEnvironment environment);

    // args are the words after the program name.
    int Run(const std::vector<std::string>& args);

    const std::vector<CCtlCommand>& Commands() const { return commands_; }

private:
    std::ostream& out_;
    std::ostream& err_;
    CCtlEnvironment environment_;
    std::vector<CCtlCommand> commands_;
};
