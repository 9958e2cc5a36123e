#pragma once

#include <vector>

#include "cli/CCtlCommand.h"

// The commands of hxd118ctl, by subject. Each list is defined beside the code it runs.
namespace ctl {

std::vector<CCtlCommand> AllCommands();

std::vector<CCtlCommand> DeviceInfoCommands();   // identify, versions, errorlog, sensors, reset
std::vector<CCtlCommand> ServiceDataCommands();  // counters, serial
std::vector<CCtlCommand> MemoryCommands();       // mem, flash
std::vector<CCtlCommand> RawCommands();          // raw
std::vector<CCtlCommand> ScanCommands();         // scan

}  // namespace ctl
