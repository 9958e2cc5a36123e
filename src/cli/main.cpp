#include <csignal>
#include <iostream>

#include "base/CInterruptFlag.h"
#include "cli/CCtlApp.h"
#include "cli/CCtlEnvironment.h"
#include "platform/CTemporaryFileCleanup.h"

int main(int argc, char** argv) {
    // The first SIGINT or SIGTERM asks the command to stop between two scanner commands, so
    // that it can say what it left; a second one ends the process at once. Either way an
    // interrupted save leaves no temporary file behind.
    CTemporaryFileCleanup::InstallInterruptHandlers();
    std::vector<std::string> args(argv + 1, argv + argc);
    CCtlApp app(std::cout, std::cerr, CCtlEnvironment::FromProcess());
    const int status = app.Run(args);
    if (const int signalNumber = CInterruptFlag::Signal(); signalNumber != 0) {
        // Ended by the signal as far as the parent can tell (status 128 + its number in a
        // shell), so that a script or loop around hxd118ctl stops too.
        std::cout.flush();
        std::cerr.flush();
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
    }
    return status;
}
