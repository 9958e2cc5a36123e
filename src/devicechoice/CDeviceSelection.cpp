/*
 * Turns a device name from the command line or HXD118_DEVICE into a kind, holds the chosen scanner
 * against other processes, and builds the still-image, ASPI and arrival transports for that kind.
 * A front end calls HoldScanner before Create. Create reads a replay trace before it opens this
 * run's trace writer. It then builds the transports for the kind. Last, when tracing is on, it
 * wraps both command transports so that they share one writer.
 */
#include "devicechoice/CDeviceSelection.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "base/BuildInfo.h"
#include "base/BuildRevision.h"
#include "device/CReplayArrivalSource.h"
#include "device/CReplayCommandObject.h"
#include "device/CSTIIF.h"
#include "device/CScsi.h"
#include "device/CTraceLine.h"
#include "device/CTracingTransport.h"
#include "platform/CScannerBusyError.h"
#include "platform/CSgAspiManager.h"
#include "platform/CUdevArrivalSource.h"
#include "platform/CUsbStillImageSystem.h"
#include "platform/UserTempFolder.h"
#include "sim/CSimArrivalSource.h"
#include "sim/CSimAspiManager.h"
#include "sim/CSimStillImageSystem.h"

namespace {

// The simulated scanner's state folder, made when missing: the hold and the scanner both
// live there.
std::filesystem::path SimStateFolder(const CDeviceSelection::Options& options) {
    // An empty simState falls back to the default folder. The error_code form of
    // create_directories turns a failure into a readable message instead of a filesystem_error,
    // and a folder that is already there is no error.
    const std::filesystem::path state =
        options.simState.empty() ? CDeviceSelection::DefaultSimStateDir() : options.simState;
    std::error_code error;
    std::filesystem::create_directories(state, error);
    if (error) {
        throw std::runtime_error("cannot create the simulator state folder " + state.string() +
                                 ": " + error.message());
    }
    return state;
}

// The still-image system of a device chosen to be reached through ASPI only.
class NoStillImageSystem : public IStillImageSystem {
public:
    // It hands out no still-image instance, so the device is reached only through the ASPI
    // transport that Create builds beside it.
    std::unique_ptr<IStillImage> CreateInstance() override { return nullptr; }
};

// HOME is used when it is set and not empty, then the passwd entry's home, and otherwise an empty
// path. With an empty path, DefaultSimStateDir yields the relative path ".local/state/hxd118-sim".
std::filesystem::path HomeDir() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return {};
}

}  // namespace

// The match is exact and case-sensitive: "Sim", " sti" and "replay:x" all give nullopt.
std::optional<CDeviceSelection::Kind> CDeviceSelection::ParseKind(std::string_view name) {
    if (name == "sim") {
        return Kind::Sim;
    }
    if (name == "sti") {
        return Kind::Sti;
    }
    if (name == "aspi") {
        return Kind::Aspi;
    }
    return std::nullopt;
}

// The bare names are tried first. For "replay:run.jsonl", the 7-character prefix is stripped and
// the result is Replay with the path "run.jsonl". "replay:" alone is no longer than the prefix, so
// it gives nullopt.
std::optional<CDeviceSelection::Device> CDeviceSelection::ParseDevice(std::string_view name) {
    if (const auto kind = ParseKind(name)) {
        return Device{*kind, {}};
    }
    const std::string_view prefix(kReplayPrefix);
    if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix) {
        return Device{Kind::Replay, std::filesystem::path(name.substr(prefix.size()))};
    }
    return std::nullopt;
}

const char* CDeviceSelection::KindName(Kind kind) {
    switch (kind) {
        case Kind::Sim:
            return "sim";
        case Kind::Sti:
            return "sti";
        case Kind::Aspi:
            return "aspi";
        case Kind::Replay:
            return "replay";
    }
    // Reached only for a value outside the enumerators; it answers with the default kind's name.
    return "sti";
}

CDeviceSelection::Device CDeviceSelection::DeviceFromEnvironment() {
    const char* value = std::getenv(kEnvironmentVariable);
    // An unset or empty variable gives a default Device: Sti with no replay file.
    if (value == nullptr || *value == '\0') {
        return {};
    }
    if (const auto device = ParseDevice(value)) {
        return *device;
    }
    // For HXD118_DEVICE=usb, the message reads: HXD118_DEVICE is "usb"; it must be sim, sti, aspi
    // or replay:FILE.
    throw std::invalid_argument(std::string(kEnvironmentVariable) + " is \"" + value +
                                "\"; it must be " + kAcceptedNames);
}

std::filesystem::path CDeviceSelection::DefaultSimStateDir() {
    // A set but empty or relative value, such as "state", is not absolute, so it falls through to
    // the home-based path.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr) {
        const std::filesystem::path base(state);
        // The XDG rules ignore a relative path.
        if (base.is_absolute()) {
            return base / "hxd118-sim";
        }
    }
    return HomeDir() / ".local" / "state" / "hxd118-sim";
}

std::unique_ptr<CScannerHold> CDeviceSelection::HoldScanner(const Options& options,
                                                            const CScannerHold::Holder& self) {
    std::filesystem::path file;
    std::string busy;
    std::string where;
    switch (options.kind) {
        // A trace is no scanner, so nothing is held and the caller gets null.
        case Kind::Replay:
            return nullptr;
        case Kind::Sti:
        case Kind::Aspi: {
            // With no hold folder, nothing is held.
            if (options.holdFolder.empty()) {
                return nullptr;
            }
            std::string error;
            // PrivateFolder signals failure with an empty path and fills error, and that text goes
            // into the thrown message.
            if (PrivateFolder(options.holdFolder, &error).empty()) {
                throw std::runtime_error("The scanner cannot be held for this run: " + error);
            }
            file = options.holdFolder / "hxd118.hold";
            busy = "The scanner is busy: ";
            break;
        }
        case Kind::Sim: {
            const std::filesystem::path state = SimStateFolder(options);
            file = state / "hold";
            busy = "The simulated scanner is busy: ";
            where = " (state folder " + state.string() + ")";
            break;
        }
    }
    // The constructor makes the attempt, and Result reports whether the hold was taken, was
    // refused because another process has it, or failed.
    auto hold = std::make_unique<CScannerHold>(file, self);
    switch (hold->Result()) {
        case CScannerHold::Outcome::Held:
            break;
        case CScannerHold::Outcome::Busy:
            // HeldBy may be empty, and then the message names "another process" instead.
            throw CScannerBusyError(
                busy + (hold->HeldBy() ? hold->HeldBy()->Describe() : "another process") +
                " is using it" + where + ". Let that program finish, or end it, then try again.");
        case CScannerHold::Outcome::Failed:
            throw std::runtime_error("The scanner cannot be held for this run: " + hold->Error());
    }
    return hold;
}

CDeviceSelection::Transports CDeviceSelection::Create(const Options& options) {
    Transports transports;
    transports.kind = options.kind;
    if (options.kind == Kind::Replay) {
        if (options.replayFile.empty()) {
            throw std::runtime_error("replay: no trace file given (replay:FILE)");
        }
        // Read before a trace of this run is made: writing into the trace being replayed
        // would wipe it.
        std::error_code error;
        // The error_code form of equivalent returns false on error, for example when neither file
        // exists yet, so a problem here never throws and never blocks the run.
        if (!options.traceFile.empty() &&
            std::filesystem::equivalent(options.traceFile, options.replayFile, error)) {
            throw std::runtime_error("replay: " + options.traceFile.string() +
                                     " is the trace being replayed; write this run's trace "
                                     "to another file");
        }
        // This must come before the CTraceWriter below is made, because writing the new trace
        // could overwrite the file being replayed.
        transports.replay = CReplayTrace::Load(options.replayFile);
    }
    if (!options.traceFile.empty()) {
        // Only what identifies the program: a trace is sent on, and the run's command line,
        // environment or profile could hold what is not for others to read.
        CTraceHeader header;
        // The writer is made before any transport, so a trace file that cannot be written throws
        // before a command can reach a scanner.
        header.program = options.traceProgram;
        header.version = BuildInfo::kVersion;
        header.revision = BuildRevision();
        header.started = CTraceLine::Timestamp(std::chrono::system_clock::now());
        transports.trace = std::make_shared<CTraceWriter>(options.traceFile, header);
    }
    switch (options.kind) {
        case Kind::Sti:
        case Kind::Aspi: {
            // Sti and Aspi differ only in the still-image system. The ASPI transport and the udev
            // arrival source are the same for both.
            std::shared_ptr<IStillImageSystem> system;
            if (options.kind == Kind::Sti) {
                system = std::make_shared<CUsbStillImageSystem>();
            } else {
                system = std::make_shared<NoStillImageSystem>();
            }
            transports.stillImage = std::make_unique<CSTIIF>(std::move(system));
            // CScsi is given a factory, not a manager, and calls it when it needs one.
            transports.aspi =
                std::make_unique<CScsi>([] { return std::make_unique<CSgAspiManager>(); });
            transports.arrivals = std::make_unique<CUdevArrivalSource>();
            break;
        }
        case Kind::Sim: {
            const std::filesystem::path state = SimStateFolder(options);
            // This one scanner object is shared by the still-image system, the ASPI factory, the
            // arrival source and Transports::simulator, so all of them act on the same simulated
            // device and state.
            auto scanner = std::make_shared<CSimScanner>(state, options.simConfig);
            transports.simulator = scanner;
            transports.stillImage = std::make_unique<CSTIIF>(std::make_shared<CSimStillImageSystem>(
                std::vector<std::shared_ptr<CSimScanner>>{scanner}));
            // These are copied into locals so that the lambda captures plain values and does not
            // depend on options after Create returns.
            const int adapter = options.simHostAdapter;
            const int target = options.simTarget;
            transports.aspi = std::make_unique<CScsi>([scanner, adapter, target] {
                return std::make_unique<CSimAspiManager>(scanner, adapter, target);
            });
            transports.arrivals = std::make_unique<CSimArrivalSource>(scanner);
            break;
        }
        case Kind::Replay: {
            const auto& trace = transports.replay;
            // The channel names "sti" and "aspi" are the same labels the tracing wrappers below
            // write, so a recorded trace can be played back per transport.
            transports.stillImage = std::make_unique<CReplayCommandObject>(trace, "sti");
            transports.aspi = std::make_unique<CReplayCommandObject>(trace, "aspi");
            transports.arrivals = std::make_unique<CReplayArrivalSource>(trace);
            break;
        }
    }
    // The wrapping is done after construction, so that every call on either transport, for any
    // kind, passes through the one shared writer. A transport that is null is left unwrapped.
    if (transports.trace) {
        if (transports.stillImage) {
            transports.stillImage = std::make_unique<CTracingTransport>(
                std::move(transports.stillImage), "sti", transports.trace);
        }
        if (transports.aspi) {
            transports.aspi = std::make_unique<CTracingTransport>(std::move(transports.aspi),
                                                                  "aspi", transports.trace);
        }
    }
    return transports;
}
