#include "cli/CtlCommands.h"

namespace ctl {

std::vector<CCtlCommand> MemoryCommands() {
    return {};
}

}  // namespace ctl
