#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "device/CCommandObject.h"
#include "device/CReplayTrace.h"
#include "device/CTraceWriter.h"
#include "device/IDeviceArrivalSource.h"
#include "platform/CScannerHold.h"
#include "sim/CSimScanner.h"

// Which scanner the front ends talk to, and the transports for it, ready to hand to the
// scanner object (which tries the still-image transport first, then ASPI).
//
// Devices, named as the command line and the environment name them:
//   sti   a scanner on USB through the still-image transport (libusb); SCSI generic devices
//         (/dev/sg*) through the ASPI transport as the second choice. The default.
//   aspi  SCSI generic devices only; the still-image transport lists nothing. The ASPI
//         transport opens a device only for a wanted name of the form "ASPI\<vendor...>".
//   sim   the simulated HXD-118, on both transports: its still-image driver and its ASPI
//         manager (host adapter 0, target 0 unless set otherwise). It is used only when chosen;
//         a missing real scanner is never silently replaced by it.
//   replay:FILE
//         a command trace played back as the scanner, on both transports as they were
//         recorded: commands that match are answered from the trace, the first that differs
//         ends the run (CReplayTrace).
//
// The environment variable HXD118_DEVICE chooses the device when no option does; unset or
// empty means sti.
//
// The simulated scanner keeps its non-volatile state in a state folder, by default
// $XDG_STATE_HOME/hxd118-sim, or ~/.local/state/hxd118-sim when XDG_STATE_HOME is unset or
// not an absolute path. Its configuration file (JSON, docs/simulator.md) is optional; without
// one it runs with its built-in defaults.
class CDeviceSelection {
public:
    enum class Kind { Sim, Sti, Aspi, Replay };

    // A device as named: its kind, and the trace file of a replay.
    struct Device {
        Kind kind = Kind::Sti;
        std::filesystem::path replayFile;
    };

    struct Options {
        Kind kind = Kind::Sti;
        std::filesystem::path replayFile;  // the trace, for Replay
        std::filesystem::path simState;    // empty: DefaultSimStateDir()
        std::filesystem::path simConfig;   // empty: built-in defaults
        int simHostAdapter = 0;
        int simTarget = 0;
        // Every call on either transport is written to this trace file (JSON Lines); empty:
        // no trace. The header names traceProgram as the program that wrote it.
        std::filesystem::path traceFile;
        std::string traceProgram = "hxd118ctl";
        // Where the holds of real scanners are kept (CScannerHold::UserFolder()); empty: a
        // real scanner is kept from others only by its transport while that is open.
        std::filesystem::path holdFolder;
    };

    // What Create hands out. The arrival source reports the chosen device's arrivals (the
    // udev monitor for sti and aspi, the simulated bus for sim).
    struct Transports {
        Kind kind = Kind::Sti;
        std::unique_ptr<CCommandObject> stillImage;
        std::unique_ptr<CCommandObject> aspi;
        std::unique_ptr<IDeviceArrivalSource> arrivals;
        std::shared_ptr<CSimScanner> simulator;  // only for sim
        std::shared_ptr<CTraceWriter> trace;     // only with a trace file
        std::shared_ptr<CReplayTrace> replay;    // only for replay
    };

    static constexpr const char* kEnvironmentVariable = "HXD118_DEVICE";
    static constexpr const char* kReplayPrefix = "replay:";
    // The accepted names, as messages list them.
    static constexpr const char* kAcceptedNames = "sim, sti, aspi or replay:FILE";

    // "sim", "sti" or "aspi"; nullopt for anything else (also for the replay form).
    static std::optional<Kind> ParseKind(std::string_view name);
    // "sim", "sti", "aspi" or "replay:FILE" (a file name that is not empty); nullopt for
    // anything else.
    static std::optional<Device> ParseDevice(std::string_view name);
    static const char* KindName(Kind kind);
    // The device HXD118_DEVICE names (sti when unset or empty). Throws std::invalid_argument
    // with a message naming the variable and the accepted values for any other value.
    static Device DeviceFromEnvironment();
    static Kind KindFromEnvironment() { return DeviceFromEnvironment().kind; }
    static std::filesystem::path DefaultSimStateDir();

    // Builds the transports. For sim, creates the state folder if needed and opens the
    // simulated scanner; throws std::runtime_error with a readable message when its state
    // folder or configuration file cannot be used, or when the trace file cannot be written
    // (checked first, so that nothing is sent to a scanner without the trace asked for). For
    // replay, reads the whole trace to replay first; a missing, unreadable or damaged one
    // throws the same way.
    static Transports Create(const Options& options);

    // Takes this process's hold of the scanner the options select, kept until the returned
    // object goes (see CScannerHold), so that no other process uses the scanner between the
    // commands of a run, reconnects included. A front end takes it before it makes the
    // transports, and keeps it for as long as it may use the scanner.
    //   sim          the file "hold" in the state folder: the bench, whichever unit is on it;
    //   sti, aspi    "hxd118.hold" in holdFolder: the tool opens the first HXD-118 it finds,
    //                on USB or through the SCSI generic node of the same device, and the
    //                scanner comes back at a new address after a reset, so one hold stands
    //                for the scanner of this computer; none when holdFolder is empty;
    //   replay       none: a trace is no scanner.
    // Returns null when nothing is held. Throws CScannerBusyError ("The scanner is busy:", or
    // "The simulated scanner is busy:") naming the holder and what to do, or
    // std::runtime_error with the reason the hold cannot be taken.
    static std::unique_ptr<CScannerHold> HoldScanner(const Options& options,
                                                     const CScannerHold::Holder& self);
};
