#pragma once

#include <functional>
#include <string>

#include "base/UserLevel.h"
#include "cli/CCtlEnvironment.h"

namespace ctl {

// The user level as the desktop tool decides it: the key file, the profile value "Key",
// then the masked prompt (only when standard input is a terminal; a wrong key asks again,
// no key ends it). NoKey when nothing selected a level. Keys are never taken from the
// command line, where every user could read them in the process list. Why a key file, profile
// or tool INI file that is there could not be used is told to notice.
UserLevel DecideUserLevel(const CCtlEnvironment& environment,
                          const std::function<void(const std::string&)>& notice);

}  // namespace ctl
