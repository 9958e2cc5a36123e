#pragma once

#include <string>

// An option of one hxd118ctl command. Without a value name it is a flag.
struct CCtlOption {
    std::string name;       // "--in"
    std::string valueName;  // "N"; empty for a flag
    std::string help;
    bool required = false;  // shown without brackets; the command refuses to run without it
};
