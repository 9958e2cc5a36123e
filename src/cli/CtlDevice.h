#pragma once

#include <memory>

#include "cli/CCtlDevice.h"
#include "cli/CCtlGlobalOptions.h"

namespace ctl {

// The scanner object for the device the options select: its still-image and ASPI
// transports over USB and SCSI generic, or over the simulated scanner.
CCtlDevice MakeScanner(const CCtlGlobalOptions& options);

}  // namespace ctl
