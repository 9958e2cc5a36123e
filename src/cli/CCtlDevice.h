#pragma once

#include <memory>

#include "Scanner/CScannerCorvid.h"
#include "device/CReplayTrace.h"
#include "device/CTraceWriter.h"
#include "device/IDeviceArrivalSource.h"

class CSimScanner;

// The scanner a run of hxd118ctl talks to: the scanner object with its transports, where
// the device's arrivals come from (for the wait after a reset; may be null), and, for the
// simulated device, the simulator behind both transports.
struct CCtlDevice {
    std::shared_ptr<CSimScanner> simulator;
    std::unique_ptr<IDeviceArrivalSource> arrivals;
    // The trace the transports write, when one was asked for.
    std::shared_ptr<CTraceWriter> trace;
    // For a replayed trace: the trace, to ask at the end of the run whether it matched.
    std::shared_ptr<CReplayTrace> replay;
    // Declared last so that it goes first: its transports may use the simulator.
    std::unique_ptr<CScannerCorvid> scanner;
};
