#pragma once

#include <string>

class IWaitClock;

// What hxd118ctl takes from its process besides the arguments; tests supply their own.
struct CCtlEnvironment {
    std::string deviceVariable;     // HXD118_DEVICE, empty when unset
    bool stderrIsTerminal = false;  // progress of long work is shown only on a terminal
    // Time for waiting on the scanner after a reset; null for the steady clock.
    IWaitClock* waitClock = nullptr;

    static CCtlEnvironment FromProcess();
};
