#pragma once

#include <string>

// What hxd118ctl takes from its process besides the arguments; tests supply their own.
struct CCtlEnvironment {
    std::string deviceVariable;     // HXD118_DEVICE, empty when unset
    bool stderrIsTerminal = false;  // progress of long work is shown only on a terminal

    static CCtlEnvironment FromProcess();
};
