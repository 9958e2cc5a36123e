#include "CtlRunner.h"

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
