#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/CMsgBuffer.h"
#include "sim/CSimConfig.h"

class CSimClock;
class CSimEngine;

// The direction of an exchange's data phase.
enum class SimDirection { None, In, Out };

// One command as a transport hands it to the simulated scanner.
struct SimExchange {
    std::span<const Byte> cdb;
    SimDirection direction = SimDirection::None;
    std::span<Byte> dataIn;         // receive buffer; its size is the allocation (direction In)
    std::span<const Byte> dataOut;  // bytes sent (direction Out)
};

// What the scanner answered.
struct SimResult {
    bool good = true;  // false: CHECK CONDITION; sense below, also kept for REQUEST SENSE
    std::size_t transferred = 0;   // bytes actually moved (short reads: less than the allocation)
    std::array<Byte, 14> sense{};  // fixed-format sense when !good
    // False when the scanner was off the bus: nothing was executed, and a transport reports
    // the device as gone rather than a sense condition.
    bool connected = true;
};

// Events on the simulated bus, for whoever waits for the scanner to come back.
enum class SimBusEvent { Disconnect, Arrival };

// One entry of the command log: what a transport sent, in order.
struct SimLogEntry {
    std::vector<Byte> cdb;
    SimDirection direction = SimDirection::None;
    std::size_t length = 0;     // allocation (in) or bytes sent (out)
    std::vector<Byte> dataOut;  // the bytes sent with the command (at most the first 4096)
    bool good = true;
    bool connected = true;
};

// The unit now connected to the simulated bench: its seed (empty when the configuration
// file sets every value itself) and the serial number it reports.
struct SimUnit {
    std::optional<std::uint64_t> seed;
    std::string serial;
    bool cameBack = false;  // SwapUnit: the unit had been on the bench before, with its state
};

// Construction options that tests and the front ends may set; everything else comes from the
// configuration file.
struct SimOptions {
    // Time for the scripted operator; null means the steady clock.
    std::shared_ptr<CSimClock> clock;
    // How long the scanner stays off the bus after a reset; negative means "as configured"
    // (default 1500 ms).
    std::chrono::milliseconds resetDelay{-1};
    // How long a device lock waits for one holder to let go; negative means "as configured"
    // (default 3000 ms).
    std::chrono::milliseconds lockWait{-1};
};

// The simulated HXD-118: a SCSI-style target with the scanner's command set, its
// non-volatile state in a state folder, a boot program, NOR flash, keys and sensors, and a
// configurable list of faults and operator actions.
//
// Execute is thread-safe and never throws; whatever the bytes, a malformed command gets
// ILLEGAL REQUEST sense and leaves the state as it was. Every change of non-volatile state is
// saved (temp file + rename) before Execute returns, so a later instance on the same folder
// sees the same scanner.
class CSimScanner {
public:
    using BusListener = std::function<void(SimBusEvent)>;

    // Opens (creating if needed) the scanner whose non-volatile state lives in stateDir,
    // configured by configFile (may be empty = defaults). Throws std::runtime_error with a
    // readable message for a configuration file or state folder it cannot use: a folder
    // that cannot be written, a lock file that cannot be opened, a damaged state. A new
    // folder's first state is written under a folder lock, so that instances starting
    // together on it agree on one scanner.
    explicit CSimScanner(std::filesystem::path stateDir, std::filesystem::path configFile = {},
                         SimOptions options = {});
    ~CSimScanner();
    CSimScanner(const CSimScanner&) = delete;
    CSimScanner& operator=(const CSimScanner&) = delete;

    SimResult Execute(const SimExchange& exchange);  // thread-safe; never throws
    bool Present() const;  // false while dropped off the bus (reset, boot switch)

    // Bus events (disconnect, arrival). Listeners run on the thread that caused the event
    // (arrival: the simulator's bus thread) and must not block; they may call Present() and
    // Execute(). Once RemoveBusListener returns, its listener is not running and will not run.
    int AddBusListener(BusListener listener);
    void RemoveBusListener(int id);

    // Exclusive use of this scanner across processes: an advisory lock on the state folder.
    // TryLock answers false while another instance (in any process) holds it; taking the lock
    // reloads the state, so changes made by the previous holder are seen.
    bool TryLock();
    void Unlock();
    bool Locked() const;
    // The process id of whoever holds the lock now (this process included); 0 when it is
    // free or the holder has not yet said who it is.
    long LockHolder() const;
    // True while another instance (in any process) holds the lock, whether or not it has
    // said who it is.
    bool HeldElsewhere() const;
    // How long a device lock waits for one holder to let go ("lockWaitMs").
    std::chrono::milliseconds LockWait() const;

    // Commands received so far, oldest first. With "commandLog" set in the configuration the
    // same entries are appended to "commands.log" in the state folder.
    std::vector<SimLogEntry> CommandLog() const;
    void ClearCommandLog();

    // Operator actions, as the virtual scanner panel, hxd118ctl sim and the scripted operator
    // perform them. They are kept in the state folder, so a later run finds the scanner as
    // the operator left it.
    void SetKey(int bit,
                bool pressed);  // a bit of the 32-bit sensor state (31 stop, 30 start, 29 power)
    void SetPaperOnTray(bool present);  // an endless stack, or none
    void SetSheetsOnTray(int sheets);   // that many sheets; each pick takes one
    // Sheets put on top of what lies on the tray; an endless stack stays endless.
    void AddSheetsToTray(int sheets);
    void SetCoverOpen(bool open);
    void SetPaperJam(bool jammed);
    void SetDoubleFeedNext(bool doubleFeed);  // the next pick takes two sheets together
    // Something held over the registration sensor (sensor-state bit 1), or taken away.
    void SetRegistrationSensorCovered(bool covered);
    // Something held at the exit over the exit sensor (bit 25), as a factory check asks.
    void SetExitSensorCovered(bool covered);
    // A sheet pushed in by hand and held at the entry: the entry sensor and the double-feed
    // sensor see it until the rollers or a command take it in; false withdraws it.
    void SetSheetHeldAtEntry(bool held);
    // The sheets fed from now on are blank paper (true) or the test chart (false).
    void SetBlankSheets(bool blank);
    // Timed steps (a press held for a time, a bouncing key) for the scanner in use, which
    // may be in another process: they wait in the operator file until a scanner on this
    // folder next executes a command or polls, and are played from then on its own clock
    // (their "at" counts from that moment). Throws std::runtime_error when the file cannot
    // be written.
    void QueueOperatorSteps(const std::vector<CSimConfig::OperatorStep>& steps);
    std::uint32_t SensorState() const;
    // What the operator left on the tray: the sheets (negative: an endless stack, 0: none)
    // and whether they are blank paper.
    int SheetsOnTray() const;
    bool BlankSheets() const;

    // The factory line's unit swap: the unit on the bench goes off the bus (listeners hear
    // Disconnect) and another one, drawn from seed or, without one, from a seed whose serial
    // number no unit of this line has had, comes on after the reset delay (Arrival). The
    // unit that goes keeps its state on the shelf of the state folder, so a unit that comes
    // back is found as it left; a new one starts as a new scanner. A scanner on the same
    // folder in another process follows at its next command, or within 100 ms when idle.
    // Throws std::runtime_error when the folder cannot take the swap.
    SimUnit SwapUnit(std::optional<std::uint64_t> seed = std::nullopt);
    // The unit on the bench now.
    SimUnit Unit() const;

    // Runs the operator script, steps queued by others and timers up to the clock's present
    // time. Execute does this too; a panel may call it on its timer.
    void Poll();

    const std::filesystem::path& StateDir() const;

    // The engine behind the commands, for code that extends the simulator in-process.
    CSimEngine& Engine();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
