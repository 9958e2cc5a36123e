#include "cli/CtlCommands.h"

namespace ctl {

std::vector<CCtlCommand> RawCommands() {
    return {};
}

}  // namespace ctl
