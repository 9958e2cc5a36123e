#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/CCtlEnvironment.h"
#include "cli/CCtlGlobalOptions.h"
#include "cli/CCtlProgress.h"

#include "cli/CCtlDevice.h"

class CCmdError;
class CProfileStore;
class CScannerHold;

// What a running command sees: the global options, the output streams, and the scanner,
// connected on first use.
class CCtlContext {
public:
    // Makes the scanner object for the selected device, with its device-name list (not yet
    // connected).
    using ScannerFactory = std::function<CCtlDevice(const CCtlGlobalOptions&)>;

    CCtlContext(CCtlGlobalOptions options, CCtlEnvironment environment, std::ostream& out,
                std::ostream& err, ScannerFactory scannerFactory);
    ~CCtlContext();
    CCtlContext(const CCtlContext&) = delete;
    CCtlContext& operator=(const CCtlContext&) = delete;

    const CCtlGlobalOptions& Options() const { return options_; }
    const CCtlEnvironment& Environment() const { return environment_; }
    std::ostream& Out() { return out_; }
    std::ostream& Err() { return err_; }
    // "hxd118ctl: TEXT" on standard error, once per run however often it is said (a profile
    // that cannot be read is found both by the level check and by the device).
    void Notice(const std::string& text);

    // Prints a command's result: under --json the object, with "format": 1 added, as one
    // line; otherwise the text (a final line break is added when it lacks one).
    void Print(nlohmann::json result, const std::string& text);

    // A failure or notice text on standard error, once: a procedure's message, the error
    // that ends it and the command's final error line are often the same text, and a
    // technician reading it twice takes it for two failures.
    void ShowFailure(const std::string& text);
    // Notes a text shown on standard error by other means (a procedure's messages).
    void NoteShown(const std::string& text) { shown_.push_back(text); }
    bool WasShown(const std::string& text) const;

    // Progress of one phase of long work on standard error: in place on a terminal, a plain
    // line elsewhere, nothing under --quiet.
    std::unique_ptr<CCtlProgress> Progress(std::string label, std::string unit = "bytes");
    CCtlProgress::Mode ProgressMode() const;

    // The scanner, connected and identified on first use; throws CCmdError with the desktop
    // tool's "No Devices Found." when no transport opens it. Closed with the context.
    CScannerCorvid& Scanner();
    // Closes the connection; the next Scanner() connects again.
    void CloseScanner();
    // Waits until the trace asked for is written; false, after saying why on standard error,
    // when it could not be written whole (a full disk). True without a trace.
    bool TraceComplete();
    // Connects the scanner object once more (after a reset); false when nothing opened.
    bool Reconnect();
    // Runs once, before the device is first made: a command that needs a user level checks
    // it here (throwing to refuse), so that bad arguments are reported first and a refused
    // command never touches the scanner.
    void SetAccessCheck(std::function<void()> check) { accessCheck_ = std::move(check); }
    // The command, as the hold names it to another process that finds the scanner busy.
    void SetCommandName(std::string name) { commandName_ = std::move(name); }
    // Where the device's arrivals come from; null when the system reports none.
    IDeviceArrivalSource* Arrivals();

    // What the command line knows about a failure that the scanner's own text lacks, for a
    // line after that text: what was searched when no scanner was found, the boot program
    // behind an unknown command, a write-protected area, and the address range of the
    // command when the scanner refused its fields. Empty when there is nothing to add.
    std::string ExplainFailure(const CCmdError& error) const;
    // The addresses the next commands use, named when the scanner refuses their fields
    // ("flash 50000000h-5000000Fh; the flash blocks lie in 00004000h-1010FFFFh").
    void SetAddressContext(std::string text) { addressContext_ = std::move(text); }
    // A command whose work ran but found the scanner at fault (a check that did not pass)
    // ends with the failure status without an error of its own.
    void SetFailed() { failed_ = true; }
    bool Failed() const { return failed_; }
    // For a replayed trace: the first mismatch, else, when the run stopped before the trace
    // did, what the trace still expected. Nothing for other devices or a trace played through.
    std::optional<std::string> ReplayMismatch() const;
    std::optional<std::string> ReplayUnplayed() const;

    // Once SIGINT or SIGTERM asked to stop, the scanner's next command is not sent: it fails
    // with InterruptedText(), between two commands, and the command's error path says what
    // the work left. After that the error path may need the scanner to find out or to
    // recover (read a value back, reset it into its firmware): it lets commands through again.
    void LetCommandsThroughAfterInterrupt() { interruptible_ = false; }
    static std::string InterruptedText();

private:
    // The device of the options, made on first use, once this process holds the scanner.
    CCtlDevice& Device();
    // This run's hold of the selected scanner; throws CCmdError naming the holder when another
    // process has it, std::runtime_error when the hold cannot be taken.
    std::unique_ptr<CScannerHold> HoldScanner() const;

    CCtlGlobalOptions options_;
    CCtlEnvironment environment_;
    std::ostream& out_;
    std::ostream& err_;
    ScannerFactory scannerFactory_;
    std::function<void()> accessCheck_;
    std::set<std::string> notices_;
    // The user's profile, read by the scanner's adjustments; it outlives the device.
    std::unique_ptr<CProfileStore> profile_;
    std::string commandName_;
    // Kept until the context ends, over every reconnect; declared before the device so that
    // it is let go only after the device is closed.
    std::unique_ptr<CScannerHold> hold_;
    CCtlDevice device_;
    bool connected_ = false;
    std::atomic<bool> interruptible_{true};  // read by the procedures' worker threads
    bool noDevice_ = false;
    std::string addressContext_;
    bool failed_ = false;
    std::vector<std::string> shown_;
};
