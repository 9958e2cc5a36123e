#include "sim/CSimScanner.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "base/COwnFile.h"
#include "sim/CSimClock.h"
#include "sim/CSimEngine.h"
#include "sim/CSimFirmwareImage.h"
#include "sim/CSimOperatorFile.h"
#include "sim/CSimPopulation.h"
#include "sim/CSimRamFile.h"
#include "sim/CSimUnitFile.h"
#include "sim/CSimUnitShelf.h"
#include "sim/SimReply.h"

namespace {

constexpr std::size_t kCommandLogLimit = 100000;  // oldest entries go first
// Pages are small; bulk data (firmware, shading) is kept only in part so that a long session's
// log stays small.
constexpr std::size_t kLoggedDataLimit = 4096;
constexpr std::uint32_t kEepromError = 0x0E86;

// Holds an exclusive lock on the state folder itself (not the device lock file) for as long
// as it lives; saves and the first use of a new folder take it, so that instances in several
// processes never interleave their writes.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

std::string FolderError(const std::filesystem::path& folder, const std::string& why) {
    return "simulator state folder " + folder.string() + " cannot be used: " + why;
}

std::string HexBytes(std::span<const Byte> bytes) {
    std::string text;
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += digits;
    }
    return text;
}

const char* DirectionName(SimDirection d) {
    switch (d) {
        case SimDirection::In:
            return "in";
        case SimDirection::Out:
            return "out";
        default:
            return "none";
    }
}

// How often a scanner nobody sends commands to looks whether its unit was swapped.
constexpr std::chrono::milliseconds kUnitLookInterval{100};
// Seeds a draw picks from: each gives the serial number "SIM" and its five digits.
constexpr std::uint64_t kDrawnSeeds = 100000;

std::string ShelfKey(const std::optional<std::uint64_t>& seed) {
    return seed ? "seed-" + std::to_string(*seed) : "configured";
}

// The configuration of the unit drawn from seed (none, or the file's own "unitSeed": the
// configured unit): a drawn unit's own values win over the file's, so that every unit on the
// line is a different scanner.
CSimConfig UnitConfig(const std::filesystem::path& configFile,
                      const std::optional<std::uint64_t>& seed) {
    CSimConfig config = CSimConfig::Load(configFile);
    if (seed && seed != config.unitSeed) {
        CSimPopulation::DrawUnit(*seed, config);
        config.unitSeed = seed;
    }
    return config;
}

std::string SerialOfSeed(std::uint64_t seed) {
    CSimConfig config;
    CSimPopulation::DrawUnit(seed, config);
    return config.serial;
}

// A seed whose serial number no unit of this line has had.
std::uint64_t FreshSeed(const std::vector<std::string>& drawn) {
    std::random_device device;
    std::mt19937_64 random((std::uint64_t{device()} << 32) ^ device());
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::uint64_t seed = random() % kDrawnSeeds;
        if (std::find(drawn.begin(), drawn.end(), SerialOfSeed(seed)) == drawn.end()) {
            return seed;
        }
    }
    // Nearly every serial number taken: look for the ones left in order.
    for (std::uint64_t seed = 0; seed < kDrawnSeeds; ++seed) {
        if (std::find(drawn.begin(), drawn.end(), SerialOfSeed(seed)) == drawn.end()) {
            return seed;
        }
    }
    throw std::runtime_error("every serial number of the simulated line has been drawn");
}

}  // namespace

struct CSimScanner::Impl {
    Impl(std::filesystem::path dir, std::filesystem::path config, CSimConfig cfg,
         std::optional<std::uint64_t> configured, SimOptions options)
        : stateDir(std::move(dir)),
          configFile(std::move(config)),
          configuredSeed(configured),
          clock(options.clock ? options.clock : CSimClock::Steady()),
          resetDelay(options.resetDelay.count() >= 0 ? options.resetDelay
                                                     : std::chrono::milliseconds(cfg.resetDelayMs)),
          lockWait(options.lockWait.count() >= 0 ? options.lockWait
                                                 : std::chrono::milliseconds(cfg.lockWaitMs)),
          commandLogFile(cfg.commandLogFile),
          unitSeed(cfg.unitSeed),
          state(cfg),
          engine(std::move(cfg), state) {}
    ~Impl() {
        if (lockFileFd >= 0) {
            ::close(lockFileFd);  // also releases a lock still held
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    const std::filesystem::path stateDir;
    const std::filesystem::path configFile;
    // The unit the configuration describes, before any swap (drawn from its "unitSeed", if
    // it has one).
    const std::optional<std::uint64_t> configuredSeed;
    const std::shared_ptr<CSimClock> clock;
    const std::chrono::milliseconds resetDelay;
    const std::chrono::milliseconds lockWait;
    const bool commandLogFile;

    mutable std::mutex mutex;               // guards everything below but the listeners
    std::optional<std::uint64_t> unitSeed;  // the unit on the bench (none: configured)
    CSimState state;
    CSimEngine engine;
    // The RAM pages as the state folder holds them, so that only a change is written.
    CSimRamFile::Pages ramStored;
    std::deque<SimLogEntry> log;
    int lockFileFd = -1;  // the device lock's file, open for the scanner's whole life
    CSimOperatorFile::Stamp operatorSeen;  // the operator file's version last read
    CSimOperatorFile::Stamp unitSeen;      // the unit file's version on the bench now
    // Timed steps waiting in the operator file when it was last read.
    std::vector<CSimConfig::OperatorStep> operatorPending;
    bool lockHeld = false;
    std::atomic<bool> present{true};
    std::optional<std::chrono::steady_clock::time_point> returnAt;
    // Disconnects decided by a command's thread that its listeners have not yet heard: the
    // arrival waits for them, so that nobody hears the scanner come back before it went.
    int disconnectsUntold = 0;
    std::condition_variable busChanged;

    // Held while listeners run, so that RemoveBusListener returns only when its listener can
    // no longer be called; recursive so that a listener may add or remove listeners.
    std::recursive_mutex listenerMutex;
    std::map<int, BusListener> listeners;
    int nextListenerId = 1;

    std::jthread busThread;  // last: stops first on destruction

    // Tells the listeners of a disconnect counted in disconnectsUntold. Mutex not held.
    void TellDisconnect() {
        Notify(SimBusEvent::Disconnect);
        std::lock_guard guard(mutex);
        --disconnectsUntold;
        busChanged.notify_all();
    }

    void Notify(SimBusEvent event) {
        std::lock_guard guard(listenerMutex);
        const std::map<int, BusListener> copy = listeners;
        for (const auto& [id, listener] : copy) {
            if (listeners.count(id) != 0) {  // not removed by an earlier listener
                listener(event);
            }
        }
    }

    // Drops the scanner off the bus; it comes back after the reset delay. Mutex held.
    void DropOff(CSimEngine::BusRequest request) {
        if (request == CSimEngine::BusRequest::Reset) {
            // The boot program starts the normal firmware only when the flash holds a whole one.
            state.bootProgram = !CSimFirmwareImage::Bootable(state.flash);
        } else if (request == CSimEngine::BusRequest::Boot) {
            state.bootProgram = true;
        }
        engine.PowerCycle();
        SaveState();
        present = false;
        returnAt = std::chrono::steady_clock::now() + resetDelay;
        busChanged.notify_all();
    }

    void BusLoop(std::stop_token stop) {
        std::unique_lock lock(mutex);
        while (!stop.stop_requested()) {
            const auto now = std::chrono::steady_clock::now();
            const auto wakeAt =
                returnAt ? std::min(*returnAt, now + kUnitLookInterval) : now + kUnitLookInterval;
            const auto awaited = returnAt;
            if (busChanged.wait_until(
                    lock, wakeAt, [&] { return stop.stop_requested() || returnAt != awaited; })) {
                if (stop.stop_requested()) break;
                continue;
            }
            // Another program may have swapped the unit while nobody sends commands: the
            // tool waiting for a scanner hears it go and come back all the same.
            if (FollowUnit()) {
                lock.unlock();
                Notify(SimBusEvent::Disconnect);
                lock.lock();
                continue;
            }
            if (returnAt && std::chrono::steady_clock::now() >= *returnAt) {
                if (disconnectsUntold > 0) {
                    busChanged.wait(
                        lock, [&] { return stop.stop_requested() || disconnectsUntold == 0; });
                    continue;
                }
                returnAt.reset();
                present = true;
                lock.unlock();
                Notify(SimBusEvent::Arrival);
                lock.lock();
            }
        }
    }

    // Puts the unit of seed on the bench: its configuration, its stored state (a new unit's
    // first state when it has none yet), off the bus until the reset delay has passed.
    // Mutex and folder lock held. Throws std::runtime_error for a configuration or state
    // that cannot be used.
    void PutOnBench(const std::optional<std::uint64_t>& seed) {
        CSimConfig config = UnitConfig(configFile, seed);
        CSimState next(config);
        next.Load(stateDir);
        engine.ReplaceUnit(std::move(config));
        state = std::move(next);
        LoadRam();
        engine.LedWarmth().Load(stateDir);
        if (!CSimState::Exists(stateDir)) {
            state.Save(stateDir);
            SaveRam();
        }
        unitSeed = seed;
        present = false;
        returnAt = std::chrono::steady_clock::now() + resetDelay;
        busChanged.notify_all();
    }

    // Another program swapped the unit (the unit file has a new version): this scanner goes
    // off the bus and comes back as the new unit. True when it did. Mutex held, folder lock
    // not.
    bool FollowUnit() {
        if (CSimUnitFile::StampOf(stateDir) == unitSeen) {
            return false;
        }
        FolderLock folderLock(stateDir);
        unitSeen = CSimUnitFile::StampOf(stateDir);
        try {
            const auto unit = CSimUnitFile::Read(stateDir);
            PutOnBench(unit ? unit->seed : configuredSeed);
        } catch (const std::exception&) {
            // A unit this scanner cannot load: it stays off the bus until the file is right.
            present = false;
            returnAt.reset();
        }
        return true;
    }

    // The operator's hands leave a unit that goes: nothing held, pressed or jammed, the
    // cover shut. The tray's paper goes along to the next unit. Mutex and folder lock held.
    void OperatorLeavesTheUnit() {
        FollowOperator();
        SimLive& live = engine.Live();
        live.inputBits = 0;
        live.coverOpen = false;
        live.paperJam = false;
        live.doubleFeedNext = false;
        live.sheetHeldAtEntry = false;
        live.handSheetInPath = false;
        WriteOperator(operatorPending);
    }

    // The tray, the cover and the keys are the operator's world, which another program
    // (hxd118ctl sim, a panel) may change while this instance holds the scanner: whatever
    // the file says since this instance last read it is what the operator now did. Our own
    // saves read back as they were written. Mutex held.
    void FollowOperator() {
        const CSimOperatorFile::Stamp stamp = CSimOperatorFile::StampOf(stateDir);
        if (stamp == operatorSeen) {
            return;
        }
        // Stamped before the read: a save landing in between differs from it next time.
        operatorSeen = stamp;
        operatorPending = CSimOperatorFile::Load(stateDir, engine.Live());
    }

    // The operator's inputs are kept for later runs when the folder allows; losing them
    // loses nothing the scanner stores. Steps another program queued meanwhile stay
    // queued. Mutex held, folder lock not.
    void SaveOperator() {
        FolderLock folderLock(stateDir);
        SimLive fromFile;
        const auto pending = CSimOperatorFile::Load(stateDir, fromFile);
        WriteOperator(pending);
    }
    void WriteOperator(const std::vector<CSimConfig::OperatorStep>& pending) {
        try {
            CSimOperatorFile::Save(stateDir, engine.Live(), pending);
        } catch (const std::exception&) {
        }
    }

    // A change the operator makes here: on top of what the file says now, and saved with the
    // steps waiting in it. Mutex held.
    template <typename Change>
    void ChangeOperator(Change change) {
        FolderLock folderLock(stateDir);
        FollowOperator();
        change(engine.Live());
        engine.FollowHandFedSheet();
        WriteOperator(operatorPending);
    }

    // Timed steps queued by another program are played by the scanner in use, on its own
    // clock from the moment it takes them; taking them removes them from the file, so that
    // they are played once. Mutex held.
    void TakePendingSteps() {
        if (operatorPending.empty()) {
            return;
        }
        FolderLock folderLock(stateDir);
        operatorSeen = {};
        FollowOperator();
        const auto steps = std::exchange(operatorPending, {});
        WriteOperator({});
        engine.ScheduleOperator(steps, clock->Now().count());
    }

    // The operator's part of a command's start: what the file says, steps handed over, the
    // script up to now. Mutex held.
    void RunOperator() {
        FollowOperator();
        TakePendingSteps();
        engine.RunOperator(clock->Now());
        if (engine.TakeOperatorChanged()) {
            SaveOperator();
        }
    }

    // The LEDs' history, for the next run to find them as warm as they are; like the
    // operator's inputs, nothing the scanner stores is lost without it. Mutex held.
    void SaveLedWarmth(bool exact) {
        if (!engine.LedWarmth().NeedsSaving(exact) || CSimUnitFile::StampOf(stateDir) != unitSeen) {
            return;
        }
        try {
            engine.LedWarmth().Save(stateDir);
        } catch (const std::exception&) {
        }
    }

    // Returns false when the state could not be written. The change is then undone by
    // reloading what was stored, so that the scanner keeps what it last stored and later
    // commands (REQUEST SENSE above all) do not try, and fail, to store it again.
    bool SaveState() {
        FolderLock folderLock(stateDir);
        if (CSimUnitFile::StampOf(stateDir) != unitSeen) {
            // The unit was taken off the bench meanwhile: what it stored before stays with
            // it on the shelf, and these files are the next unit's.
            return true;
        }
        try {
            state.Save(stateDir);
            SaveRam();
            return true;
        } catch (const std::exception&) {
        }
        try {
            state.Load(stateDir);
        } catch (const std::exception&) {
            state.flash.ForgetUnsavedChanges();
        }
        return false;
    }

    void LoadRam() {
        ramStored = CSimRamFile::Load(stateDir);
        engine.Live().ram = ramStored;
    }
    // Throws std::runtime_error when the file cannot be written.
    void SaveRam() {
        const CSimRamFile::Pages& ram = engine.Live().ram;
        if (ram != ramStored) {
            CSimRamFile::Save(stateDir, ram);
            ramStored = ram;
        }
    }

    void Record(const SimExchange& exchange, const SimResult& result) {
        SimLogEntry entry;
        entry.cdb.assign(exchange.cdb.begin(), exchange.cdb.end());
        entry.direction = exchange.direction;
        entry.length = exchange.direction == SimDirection::In    ? exchange.dataIn.size()
                       : exchange.direction == SimDirection::Out ? exchange.dataOut.size()
                                                                 : 0;
        if (exchange.direction == SimDirection::Out) {
            const std::size_t kept = std::min(exchange.dataOut.size(), kLoggedDataLimit);
            entry.dataOut.assign(exchange.dataOut.begin(),
                                 exchange.dataOut.begin() + static_cast<std::ptrdiff_t>(kept));
        }
        entry.good = result.good;
        entry.connected = result.connected;
        if (commandLogFile) {
            std::ostringstream out;
            out << HexBytes(entry.cdb) << " | " << DirectionName(entry.direction) << ' '
                << entry.length << " | "
                << (!result.connected ? std::string("off bus")
                    : result.good
                        ? std::string("good")
                        : "sense " + HexBytes(std::span<const Byte>(result.sense.data() + 12, 2)) +
                              " key " + std::to_string(result.sense[2] & 0x0F))
                << '\n';
            // A link put in its place later is not followed: the line is dropped rather than
            // written into another file. (The start refuses one that is there already.)
            COwnFile file(stateDir / "commands.log", COwnFile::Access::Append, 0644);
            const std::string line = out.str();
            file.WriteAll(line.data(), line.size());
        }
        log.push_back(std::move(entry));
        if (log.size() > kCommandLogLimit) {
            log.pop_front();
        }
    }
};

CSimScanner::CSimScanner(std::filesystem::path stateDir, std::filesystem::path configFile,
                         SimOptions options) {
    if (stateDir.empty()) {
        throw std::runtime_error("the simulator state folder is not named");
    }
    // The unit on the bench: the configured one, or the one a swap put there.
    const CSimOperatorFile::Stamp unitStamp = CSimUnitFile::StampOf(stateDir);
    const std::optional<CSimUnitFile::Unit> unit = CSimUnitFile::Read(stateDir);
    CSimConfig config = CSimConfig::Load(configFile);
    const std::optional<std::uint64_t> configuredSeed = config.unitSeed;
    if (unit && unit->seed != configuredSeed) {
        config = UnitConfig(configFile, unit->seed);
    }
    std::error_code error;
    std::filesystem::create_directories(stateDir, error);
    if (error || !std::filesystem::is_directory(stateDir)) {
        throw std::runtime_error(
            FolderError(stateDir, error ? error.message() : std::string("not a folder")));
    }
    // Every change is saved at once, so a folder that cannot take the files is refused now
    // rather than at the first change (or as a lock that is never free).
    if (::access(stateDir.c_str(), W_OK | X_OK) != 0) {
        throw std::runtime_error(FolderError(stateDir, std::strerror(errno)));
    }
    impl_ = std::make_unique<Impl>(stateDir, configFile, std::move(config), configuredSeed,
                                   std::move(options));
    impl_->unitSeen = unitStamp;
    const auto lockPath = stateDir / "lock";
    // The holder's note is written into it: a link or another file's second name planted
    // there must not lead the note (and the truncation before it) into someone else's file.
    COwnFile lockFile(lockPath, COwnFile::Access::ReadWrite, 0644);
    if (!lockFile.IsOpen()) {
        throw std::runtime_error(FolderError(stateDir, "its lock file " + lockFile.Error()));
    }
    impl_->lockFileFd = lockFile.Release();
    if (impl_->commandLogFile) {
        COwnFile commandLog(stateDir / "commands.log", COwnFile::Access::Append, 0644);
        if (!commandLog.IsOpen()) {
            throw std::runtime_error(
                FolderError(stateDir, "its command log " + commandLog.Error()));
        }
    }
    {
        // Instances starting together on a new folder: the first one writes the state, the
        // others find it.
        FolderLock folderLock(stateDir);
        impl_->state.Load(stateDir);
        impl_->LoadRam();
        impl_->FollowOperator();
        impl_->engine.LedWarmth().Load(stateDir);
        if (!CSimState::Exists(stateDir)) {
            try {
                impl_->state.Save(stateDir);
                impl_->SaveRam();
            } catch (const std::exception& e) {
                throw std::runtime_error(FolderError(stateDir, e.what()));
            }
        }
    }
    impl_->busThread =
        std::jthread([impl = impl_.get()](std::stop_token stop) { impl->BusLoop(stop); });
}

CSimScanner::~CSimScanner() {
    if (impl_) {
        {
            std::lock_guard guard(impl_->mutex);
            impl_->SaveLedWarmth(true);
            impl_->busThread.request_stop();
            impl_->busChanged.notify_all();
        }
        impl_->busThread = {};
    }
}

SimResult CSimScanner::Execute(const SimExchange& exchange) {
    std::optional<SimBusEvent> event;
    SimResult result;
    {
        std::lock_guard guard(impl_->mutex);
        if (impl_->FollowUnit()) {
            event = SimBusEvent::Disconnect;
            ++impl_->disconnectsUntold;
        }
        if (!impl_->present) {
            impl_->FollowOperator();
            result.good = false;
            result.connected = false;
            impl_->Record(exchange, result);
        }
    }
    if (!result.connected) {
        if (event) {
            impl_->TellDisconnect();
        }
        return result;
    }
    {
        std::lock_guard guard(impl_->mutex);
        if (!impl_->present) {  // dropped off meanwhile
            result.good = false;
            result.connected = false;
            impl_->Record(exchange, result);
            return result;
        }
        impl_->RunOperator();
        impl_->engine.Use(impl_->clock->WallNow());
        result = impl_->engine.Execute(exchange);
        impl_->clock->Pass(std::chrono::milliseconds(impl_->engine.Config().commandLatencyMs));
        if (impl_->engine.TakeDirty() && !impl_->SaveState()) {
            // What the host was told must be what the scanner keeps: a change that could not be
            // stored is a failed command.
            impl_->engine.Live().diagnosticCode = kEepromError;
            result = SimReply::Fail(SimSense::kHardwareError);
            impl_->engine.Live().lastSense = result.sense;
            impl_->engine.Live().hasSense = true;
        }
        if (impl_->engine.TakeOperatorChanged()) {
            impl_->SaveOperator();
        }
        impl_->Record(exchange, result);
        const auto request = impl_->engine.TakeBusRequest();
        if (request != CSimEngine::BusRequest::None) {
            impl_->DropOff(request);
            event = SimBusEvent::Disconnect;
            ++impl_->disconnectsUntold;
        }
        impl_->SaveLedWarmth(false);
    }
    if (event) {
        impl_->TellDisconnect();
    }
    return result;
}

bool CSimScanner::Present() const {
    return impl_->present;
}

int CSimScanner::AddBusListener(BusListener listener) {
    std::lock_guard guard(impl_->listenerMutex);
    const int id = impl_->nextListenerId++;
    impl_->listeners[id] = std::move(listener);
    return id;
}

void CSimScanner::RemoveBusListener(int id) {
    std::lock_guard guard(impl_->listenerMutex);
    impl_->listeners.erase(id);
}

bool CSimScanner::TryLock() {
    // The holder works on the unit on the bench, whichever program put it there.
    bool swapped = false;
    {
        std::lock_guard guard(impl_->mutex);
        swapped = impl_->FollowUnit();
        impl_->disconnectsUntold += swapped ? 1 : 0;
    }
    if (swapped) {
        impl_->TellDisconnect();
    }
    std::lock_guard guard(impl_->mutex);
    if (impl_->lockHeld) {
        return true;
    }
    if (::flock(impl_->lockFileFd, LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    impl_->lockHeld = true;
    // Whoever finds the scanner busy can say who holds it.
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool noted =
        ::ftruncate(impl_->lockFileFd, 0) == 0 &&
        ::pwrite(impl_->lockFileFd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
    (void)noted;  // without the note the lock still holds; a waiting process cannot name it
    // The previous holder may have changed the scanner. Flash blocks are written in place,
    // so the folder lock keeps a save of another instance from being read half done.
    try {
        FolderLock folderLock(impl_->stateDir);
        impl_->state.Load(impl_->stateDir);
        impl_->LoadRam();
        impl_->operatorSeen = {};
        impl_->FollowOperator();
        impl_->engine.LedWarmth().Load(impl_->stateDir);
    } catch (const std::exception&) {
        // A damaged file keeps the state this instance already has; the next save repairs it.
    }
    return true;
}

void CSimScanner::Unlock() {
    std::lock_guard guard(impl_->mutex);
    if (impl_->lockHeld) {
        // The next holder reloads the LEDs' history: it must be this holder's last word.
        impl_->SaveLedWarmth(true);
        // The note goes first, so that it never names a process that no longer holds the lock.
        const bool cleared = ::ftruncate(impl_->lockFileFd, 0) == 0;
        (void)cleared;
        ::flock(impl_->lockFileFd, LOCK_UN);
        impl_->lockHeld = false;
    }
}

bool CSimScanner::Locked() const {
    std::lock_guard guard(impl_->mutex);
    return impl_->lockHeld;
}

long CSimScanner::LockHolder() const {
    std::lock_guard guard(impl_->mutex);
    if (impl_->lockHeld) {
        return static_cast<long>(::getpid());
    }
    // A note left by a process that ended without unlocking names nobody: only a lock that
    // is really held counts.
    if (::flock(impl_->lockFileFd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(impl_->lockFileFd, LOCK_UN);
        return 0;
    }
    char text[32] = {};
    const ssize_t n = ::pread(impl_->lockFileFd, text, sizeof text - 1, 0);
    if (n <= 0) {
        return 0;
    }
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && pid > 0 ? pid : 0;
}

bool CSimScanner::HeldElsewhere() const {
    std::lock_guard guard(impl_->mutex);
    if (impl_->lockHeld) {
        return false;
    }
    if (::flock(impl_->lockFileFd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(impl_->lockFileFd, LOCK_UN);
        return false;
    }
    return true;
}

std::chrono::milliseconds CSimScanner::LockWait() const {
    return impl_->lockWait;
}

std::vector<SimLogEntry> CSimScanner::CommandLog() const {
    std::lock_guard guard(impl_->mutex);
    return {impl_->log.begin(), impl_->log.end()};
}

void CSimScanner::ClearCommandLog() {
    std::lock_guard guard(impl_->mutex);
    impl_->log.clear();
}

void CSimScanner::SetKey(int bit, bool pressed) {
    if (bit < 0 || bit > 31) {
        return;
    }
    std::lock_guard guard(impl_->mutex);
    // The other inputs stay as the operator last left them, wherever that was done.
    impl_->ChangeOperator([&](SimLive& live) {
        live.inputBits = pressed ? (live.inputBits | (1u << bit)) : (live.inputBits & ~(1u << bit));
    });
}

void CSimScanner::SetPaperOnTray(bool present) {
    std::lock_guard guard(impl_->mutex);
    impl_->ChangeOperator([&](SimLive& live) {
        live.paperOnTray = present;
        live.sheetsOnTray = present ? -1 : 0;
    });
}

void CSimScanner::SetSheetsOnTray(int sheets) {
    std::lock_guard guard(impl_->mutex);
    impl_->ChangeOperator([&](SimLive& live) {
        live.paperOnTray = sheets != 0;
        live.sheetsOnTray = sheets;
    });
}

void CSimScanner::AddSheetsToTray(int sheets) {
    if (sheets <= 0) {
        return;
    }
    std::lock_guard guard(impl_->mutex);
    // Counted where the picks count them, so that a pick in between is not undone.
    impl_->ChangeOperator([&](SimLive& live) {
        if (live.paperOnTray && live.sheetsOnTray <= 0) {
            return;
        }
        live.sheetsOnTray = (live.paperOnTray ? live.sheetsOnTray : 0) + sheets;
        live.paperOnTray = true;
    });
}

void CSimScanner::SetCoverOpen(bool open) {
    std::lock_guard guard(impl_->mutex);
    impl_->ChangeOperator([&](SimLive& live) { live.coverOpen = open; });
}

void CSimScanner::SetPaperJam(bool jammed) {
    std::lock_guard guard(impl_->mutex);
    impl_->ChangeOperator([&](SimLive& live) { live.paperJam = jammed; });
}

void CSimScanner::SetDoubleFeedNext(bool doubleFeed) {
    std::lock_guard guard(impl_->mutex);
    impl_->ChangeOperator([&](SimLive& live) { live.doubleFeedNext = doubleFeed; });
}

void CSimScanner::SetRegistrationSensorCovered(bool covered) {
    SetKey(1, covered);
}

void CSimScanner::SetExitSensorCovered(bool covered) {
    SetKey(25, covered);
}

void CSimScanner::SetSheetHeldAtEntry(bool held) {
    std::lock_guard guard(impl_->mutex);
    impl_->ChangeOperator([&](SimLive& live) { live.sheetHeldAtEntry = held; });
}

void CSimScanner::SetBlankSheets(bool blank) {
    std::lock_guard guard(impl_->mutex);
    impl_->ChangeOperator([&](SimLive& live) { live.blankSheets = blank; });
}

void CSimScanner::QueueOperatorSteps(const std::vector<CSimConfig::OperatorStep>& steps) {
    std::lock_guard guard(impl_->mutex);
    FolderLock folderLock(impl_->stateDir);
    impl_->FollowOperator();
    std::vector<CSimConfig::OperatorStep> pending = impl_->operatorPending;
    pending.insert(pending.end(), steps.begin(), steps.end());
    CSimOperatorFile::Save(impl_->stateDir, impl_->engine.Live(), pending);
}

std::uint32_t CSimScanner::SensorState() const {
    std::lock_guard guard(impl_->mutex);
    impl_->FollowOperator();
    impl_->engine.FollowHandFedSheet();
    return impl_->engine.SensorState();
}

int CSimScanner::SheetsOnTray() const {
    std::lock_guard guard(impl_->mutex);
    impl_->FollowOperator();
    const SimLive& live = impl_->engine.Live();
    // A tray filled without a count (the script's paperOnTray) feeds without end.
    return !live.paperOnTray ? 0 : live.sheetsOnTray > 0 ? live.sheetsOnTray : -1;
}

bool CSimScanner::BlankSheets() const {
    std::lock_guard guard(impl_->mutex);
    impl_->FollowOperator();
    return impl_->engine.Live().blankSheets;
}

void CSimScanner::Poll() {
    bool swapped = false;
    {
        std::lock_guard guard(impl_->mutex);
        swapped = impl_->FollowUnit();
        impl_->disconnectsUntold += swapped ? 1 : 0;
        impl_->RunOperator();
    }
    if (swapped) {
        impl_->TellDisconnect();
    }
}

SimUnit CSimScanner::SwapUnit(std::optional<std::uint64_t> seed) {
    SimUnit result;
    {
        std::lock_guard guard(impl_->mutex);
        // On the bench's present unit first, whoever put it there.
        impl_->FollowUnit();
        FolderLock folderLock(impl_->stateDir);
        std::optional<CSimUnitFile::Unit> file = CSimUnitFile::Read(impl_->stateDir);
        CSimUnitFile::Unit unit;
        if (file) {
            unit = *file;
        } else {
            unit.seed = impl_->unitSeed;
            unit.serial = impl_->engine.Config().serial;
            unit.drawn = {unit.serial};
        }
        if (!seed) {
            seed = FreshSeed(unit.drawn);
        }
        result.seed = *seed;
        result.serial = SerialOfSeed(*seed);
        if (seed != unit.seed) {
            // Its last word on the LEDs goes with it.
            impl_->SaveLedWarmth(true);
            CSimUnitShelf::PutAway(impl_->stateDir, ShelfKey(unit.seed));
            result.cameBack = CSimUnitShelf::TakeBack(impl_->stateDir, ShelfKey(seed));
            CSimUnitShelf::Prune(impl_->stateDir);
        } else {
            result.cameBack = true;  // the same unit, plugged in again
        }
        if (std::find(unit.drawn.begin(), unit.drawn.end(), result.serial) == unit.drawn.end()) {
            unit.drawn.push_back(result.serial);
        }
        unit.seed = seed;
        unit.serial = result.serial;
        CSimUnitFile::Write(impl_->stateDir, unit);
        impl_->unitSeen = CSimUnitFile::StampOf(impl_->stateDir);
        impl_->OperatorLeavesTheUnit();
        impl_->PutOnBench(seed);
        ++impl_->disconnectsUntold;
    }
    impl_->TellDisconnect();
    return result;
}

SimUnit CSimScanner::Unit() const {
    std::lock_guard guard(impl_->mutex);
    SimUnit unit;
    unit.seed = impl_->unitSeed;
    const auto& page = impl_->state.serviceData;
    const auto* serial = page.data() + CSimState::kSerialOffset;
    std::string text(reinterpret_cast<const char*>(serial), CSimState::kSerialSize);
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    unit.serial = text;
    return unit;
}

const std::filesystem::path& CSimScanner::StateDir() const {
    return impl_->stateDir;
}

CSimEngine& CSimScanner::Engine() {
    return impl_->engine;
}
