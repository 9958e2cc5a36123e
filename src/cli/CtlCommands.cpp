/*
 * Gathers every subject's command list into one list.
 */
#include "cli/CtlCommands.h"

namespace ctl {

// Commands keep the order of the subjects listed here and, within each subject, the order its
// function returns.
std::vector<CCtlCommand> AllCommands() {
    std::vector<CCtlCommand> all;
    for (auto part : {DevicesCommands(), DeviceInfoCommands(), ServiceDataCommands(),
                      MemoryCommands(), RawCommands(), ScanCommands(), FirmwareCommands(),
                      AdjustCommands(), CheckCommands(), SimCommands(), ResultsCommands(),
                      SupportCommands(), HealthCommands(), ReportCommands()}) {
        // Each part is the loop's own copy, so its commands are moved out instead of copied.
        for (auto& command : part) {
            all.push_back(std::move(command));
        }
    }
    return all;
}

}  // namespace ctl
