#pragma once

#include <string>

// Options that every hxd118ctl command takes, wherever they stand on the command line.
struct CCtlGlobalOptions {
    // "sim", "sti" or "aspi": from --device, else the environment variable HXD118_DEVICE,
    // else "sti" (a real scanner is never silently replaced by the simulated one).
    std::string device = "sti";
    // The simulated scanner's state folder and configuration file; empty for the defaults.
    std::string simState;
    std::string simConfig;
    // --trace FILE: every exchange with the scanner is written there; empty: no trace.
    std::string trace;
    bool json = false;
    // --quiet: no progress on standard error (results and errors still show); --verbose:
    // every step of long work on a line of its own as well.
    bool quiet = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
};
