#pragma once

#include <string>
#include <vector>

#include "cli/CCtlEnvironment.h"

// Runs hxd118ctl in-process and keeps what it printed.
struct CtlRun {
    int status = -1;
    std::string out;
    std::string err;
};

CtlRun RunCtl(const std::vector<std::string>& args, const CCtlEnvironment& environment = {});
