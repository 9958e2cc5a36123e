#pragma once

#include <string>

// An option of one hxd118ctl command. Without a value name it is a flag.
struct CCtlOption {
    std::string name;       // "--in"
    std::string valueName;  // "N"; empty for a flag
    std::string help;
};
