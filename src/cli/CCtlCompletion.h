#pragma once

#include <string>
#include <vector>

#include "cli/CCtlCommand.h"

// What may stand in place of the word being typed on an hxd118ctl command line, for the shell
// completion (hxd118ctl __complete WORDS...). It reads the command table, so the completion
// knows every command and option the program has.
//
// Each answer line is either a word to offer (it begins with the typed word) or a request
// to the shell: "@files PREFIX" (file names, after PREFIX) or "@dirs PREFIX" (folders).
class CCtlCompletion {
public:
    // The global options, as the front end reads them anywhere on the line.
    enum class Value { None, Device, Folder, ConfigFile, File };
    struct GlobalOption {
        const char* name;
        Value value;
    };
    static const std::vector<GlobalOption>& GlobalOptions();

    explicit CCtlCompletion(const std::vector<CCtlCommand>& commands) : commands_(commands) {}

    // words: the words after the program name up to the cursor; the last one is being typed
    // (empty when the cursor stands after a blank).
    std::vector<std::string> Complete(const std::vector<std::string>& words) const;

private:
    const std::vector<CCtlCommand>& commands_;
};
