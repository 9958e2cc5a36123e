#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli/CCtlLevelRequirement.h"
#include "cli/CCtlOption.h"

class CCtlArguments;
class CCtlContext;

// One command of hxd118ctl: its words, help texts, arguments and what it does.
struct CCtlCommand {
    std::vector<std::string> words;  // {"counters", "set-total"}
    std::string arguments;           // "N", shown after the words in the usage line
    std::string summary;             // one line for the command list
    std::string details;             // the rest of its --help, may be several lines
    std::vector<CCtlOption> options;
    std::size_t minArguments = 0;
    std::size_t maxArguments = 0;
    std::function<void(CCtlContext&, const CCtlArguments&)> run;
    CCtlLevelRequirement level{};  // the user levels allowed to run it; empty: all

    std::string Name() const;   // the words joined by spaces
    std::string Usage() const;  // "hxd118ctl counters set-total N"
};
