#include "cli/CCtlEnvironment.h"

#include <unistd.h>

#include <cstdlib>

CCtlEnvironment CCtlEnvironment::FromProcess() {
    CCtlEnvironment environment;
    if (const char* device = std::getenv("HXD118_DEVICE")) {
        environment.deviceVariable = device;
    }
    environment.stderrIsTerminal = isatty(STDERR_FILENO) == 1;
    return environment;
}
