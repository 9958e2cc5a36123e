#pragma once

#include <vector>

#include "cli/CCtlCommand.h"

class CCtlContext;

// The commands of hxd118ctl, by subject. Each list is defined beside the code it runs.
namespace ctl {

std::vector<CCtlCommand> AllCommands();

std::vector<CCtlCommand> DevicesCommands();      // devices: the scanners this computer sees
std::vector<CCtlCommand> DeviceInfoCommands();   // identify, versions, errorlog, sensors, reset
std::vector<CCtlCommand> ServiceDataCommands();  // counters, serial
std::vector<CCtlCommand> MemoryCommands();       // mem, flash
std::vector<CCtlCommand> RawCommands();          // raw
std::vector<CCtlCommand> ScanCommands();         // scan
std::vector<CCtlCommand> FirmwareCommands();     // firmware
std::vector<CCtlCommand> AdjustCommands();       // adjust ..., registration, scale-rate
std::vector<CCtlCommand> SimCommands();          // sim: the simulated scanner's operator
std::vector<CCtlCommand> ResultsCommands();      // results: the line results files
std::vector<CCtlCommand> CheckCommands();        // check: the checker's checks
std::vector<CCtlCommand> SupportCommands();      // support-bundle
std::vector<CCtlCommand> HealthCommands();       // health: how worn the scanner is
std::vector<CCtlCommand> ReportCommands();       // report: the health report page

// Resets the scanner and waits until it is connected again; throws CCmdError when the reset
// fails or the scanner does not come back.
void ResetAndWait(CCtlContext& context);

}  // namespace ctl
