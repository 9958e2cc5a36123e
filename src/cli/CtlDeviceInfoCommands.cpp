#include "cli/CtlCommands.h"

namespace ctl {

std::vector<CCtlCommand> DeviceInfoCommands() {
    return {};
}

}  // namespace ctl
