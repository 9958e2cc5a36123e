#pragma once

#include <functional>
#include <memory>

#include "cli/CCtlDevice.h"
#include "cli/CCtlGlobalOptions.h"
#include "device/CCommandObject.h"

namespace ctl {

// The scanner object for the device the options select: its still-image and ASPI
// transports over USB and SCSI generic, or over the simulated scanner.
CCtlDevice MakeScanner(const CCtlGlobalOptions& options);

// Puts something around a transport on the command path (tests interpose on every command).
using TransportWrapper =
    std::function<std::unique_ptr<CCommandObject>(std::unique_ptr<CCommandObject>)>;

// The same scanner object with wrap put around each of its two transports.
CCtlDevice MakeScannerWith(const CCtlGlobalOptions& options, const TransportWrapper& wrap);

}  // namespace ctl
