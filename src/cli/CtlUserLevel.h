#pragma once

#include "base/UserLevel.h"
#include "cli/CCtlEnvironment.h"

namespace ctl {

// The user level as the desktop tool decides it: the key file, the profile value "Key",
// then the masked prompt (only when standard input is a terminal; a wrong key asks again,
// no key ends it). NoKey when nothing selected a level. Keys are never taken from the
// command line, where every user could read them in the process list.
UserLevel DecideUserLevel(const CCtlEnvironment& environment);

}  // namespace ctl
