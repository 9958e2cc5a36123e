#include "cli/CtlCommands.h"

namespace ctl {

std::vector<CCtlCommand> ScanCommands() {
    return {};
}

}  // namespace ctl
