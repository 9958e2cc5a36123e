#include <iostream>

#include "cli/CCtlApp.h"
#include "cli/CCtlEnvironment.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    CCtlApp app(std::cout, std::cerr, CCtlEnvironment::FromProcess());
    return app.Run(args);
}
