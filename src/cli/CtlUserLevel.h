#pragma once

#include <functional>
#include <string>

#include "base/UserLevel.h"
#include "cli/CCtlEnvironment.h"
#include "cli/CCtlLevelRequirement.h"

class CCtlContext;

namespace ctl {

// Where the tool's feedback on keys goes: notice once per run (why a key file, profile or
// tool INI file that is there could not be used), tell every time (a wrong key at the
// prompt, which may be typed wrong more than once).
struct KeyFeedback {
    std::function<void(const std::string&)> notice;
    std::function<void(const std::string&)> tell;
};

// Notices once per run and wrong keys every time, on the run's standard error.
KeyFeedback KeyFeedbackFor(CCtlContext& context);

// The lines of a command's --help that say which level it needs (or that it needs none).
std::string LevelHelp(const CCtlLevelRequirement& requirement);

// The user level as the desktop tool decides it: the key file, the profile value "Key",
// then the masked prompt (only when standard input is a terminal; a wrong key is said to be
// wrong and the prompt comes back, an empty line or the end of input gives up). NoKey when
// nothing selected a level. Keys are never taken from the command line, where every user
// could read them in the process list.
UserLevel DecideUserLevel(const CCtlEnvironment& environment, const KeyFeedback& feedback);

// The level decided as above when requirement asks for one; otherwise a refusal (thrown as
// std::runtime_error) that names what needs which level, the level the key gave, and where
// a key is given. Nothing has been sent to the scanner when it is thrown.
void RequireUserLevel(const CCtlEnvironment& environment, const CCtlLevelRequirement& requirement,
                      const std::string& what, const KeyFeedback& feedback);

// The refusal's text for a level that does not meet requirement.
std::string LevelRefusal(const CCtlEnvironment& environment,
                         const CCtlLevelRequirement& requirement, const std::string& what,
                         UserLevel level);

}  // namespace ctl
