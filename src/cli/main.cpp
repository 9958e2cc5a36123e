#include <iostream>

#include "cli/CCtlApp.h"
#include "cli/CCtlEnvironment.h"
#include "platform/CTemporaryFileCleanup.h"

int main(int argc, char** argv) {
    // An interrupted save (Ctrl+C, a killed job) must not leave its temporary file behind.
    CTemporaryFileCleanup::InstallSignalHandlers();
    std::vector<std::string> args(argv + 1, argv + argc);
    CCtlApp app(std::cout, std::cerr, CCtlEnvironment::FromProcess());
    return app.Run(args);
}
