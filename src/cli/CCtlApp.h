#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/CCtlCommand.h"
#include "cli/CCtlContext.h"
#include "cli/CCtlEnvironment.h"

// hxd118ctl: reads the command line, runs one command and answers the exit status:
// 0 success, 1 command error (its message on standard error, as the desktop tool shows it),
// 2 bad usage (a one-line error and a hint to --help on standard error).
class CCtlApp {
public:
    static constexpr int kExitSuccess = 0;
    static constexpr int kExitCommandError = 1;
    static constexpr int kExitUsage = 2;

    // Without a scanner factory the device comes from the global options (--device and the
    // simulator's folder and file); tests may put a scanner of their own in its place.
    CCtlApp(std::ostream& out, std::ostream& err, CCtlEnvironment environment,
            CCtlContext::ScannerFactory scannerFactory = {});

    // args are the words after the program name.
    int Run(const std::vector<std::string>& args);

    const std::vector<CCtlCommand>& Commands() const { return commands_; }

private:
    std::ostream& out_;
    std::ostream& err_;
    CCtlEnvironment environment_;
    CCtlContext::ScannerFactory scannerFactory_;
    std::vector<CCtlCommand> commands_;
};
