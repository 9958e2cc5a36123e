#include "cli/CtlDevice.h"

#include <string>

#include "Scanner/CScannerCorvid.h"
#include "device/CScsi.h"
#include "devicechoice/CDeviceSelection.h"
#include "platform/LastTrace.h"

namespace ctl {

namespace {

// The start of the scanner's INQUIRY identification: vendor (8 characters) and product.
constexpr const char* kAspiIdentification = "NORVEL  HXD-118";

}  // namespace

CCtlDevice MakeScanner(const CCtlGlobalOptions& options) {
    return MakeScannerWith(options, {});
}

CCtlDevice MakeScannerWith(const CCtlGlobalOptions& options, const TransportWrapper& wrap) {
    CDeviceSelection::Options selection;
    // The options were checked when the command line was read.
    const auto named = CDeviceSelection::ParseDevice(options.device);
    selection.kind = named ? named->kind : CDeviceSelection::Kind::Sti;
    selection.replayFile = named ? named->replayFile : std::filesystem::path();
    selection.simState = options.simState;
    selection.simConfig = options.simConfig;
    selection.traceFile = options.trace;
    selection.traceProgram = "hxd118ctl";
    CDeviceSelection::Transports transports = CDeviceSelection::Create(selection);
    if (transports.trace) {
        // A support bundle made later picks the trace up from there.
        RememberLastTrace(transports.trace->Path());
    }
    if (wrap) {
        transports.stillImage = wrap(std::move(transports.stillImage));
        transports.aspi = wrap(std::move(transports.aspi));
    }

    CCtlDevice device;
    device.simulator = transports.simulator;
    device.trace = transports.trace;
    device.replay = transports.replay;
    device.arrivals = std::move(transports.arrivals);
    device.scanner = std::make_unique<CScannerCorvid>(std::move(transports.stillImage),
                                                      std::move(transports.aspi));
    std::vector<std::string> names = {std::string(CScanner::kStillImageDeviceName)};
    // The ASPI transport opens only a device named with its prefix; whoever asks for the
    // SCSI generic route by name wants it to find the scanner.
    if (selection.kind == CDeviceSelection::Kind::Aspi) {
        names.push_back(std::string(CScsi::kNamePrefix) + kAspiIdentification);
    }
    device.scanner->SetDeviceNames(std::move(names));
    return device;
}

}  // namespace ctl
