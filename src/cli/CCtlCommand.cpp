/*
 * Builds a command's display texts: its name by joining the words with single spaces, and its
 * usage line from the name, the argument text and the options, optional ones in brackets.
 */
#include "cli/CCtlCommand.h"

std::string CCtlCommand::Name() const {
    std::string name;
    for (const auto& word : words) {
        if (!name.empty()) {
            name += ' ';
        }
        name += word;
    }
    return name;
}

std::string CCtlCommand::Usage() const {
    std::string usage = "hxd118ctl " + Name();
    if (!arguments.empty()) {
        usage += " " + arguments;
    }
    for (const auto& option : options) {
        const std::string text =
            option.name + (option.valueName.empty() ? "" : " " + option.valueName);
        usage += option.required ? " " + text : " [" + text + "]";
    }
    return usage;
}
