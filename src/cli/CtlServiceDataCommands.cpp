#include "cli/CtlCommands.h"

namespace ctl {

std::vector<CCtlCommand> ServiceDataCommands() {
    return {};
}

}  // namespace ctl
