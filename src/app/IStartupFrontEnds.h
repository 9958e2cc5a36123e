#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/CStartupSession.h"
#include "base/UserLevel.h"

// What start-up shows and runs, implemented by the desktop application's windows (and by
// fakes in tests). Each call is modal: it returns when its window has closed.
class IStartupFrontEnds {
public:
    virtual ~IStartupFrontEnds() = default;

    // The Password dialog (masked input): the text typed on OK, nullopt on Cancel. It is
    // shown again, without a message, as long as the text selects no level.
    virtual std::optional<std::string> AskPassword() = 0;

    // "No Devices Found." with "&Rescan". Pressing "&Rescan" calls rescan; when it returns
    // true the dialog closes and NoDevicesFound returns true (connecting is tried again);
    // when it returns false the dialog stays open. Closing it any other way returns false.
    virtual bool NoDevicesFound(const std::function<bool()>& rescan) = 0;

    // A message box with an OK button (caption may be empty).
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;

    // Whether this build has the front end the level runs: the main window (levels 1, 2, 4
    // and 6), the checker wizard (3) or the factory window (5).
    virtual bool HasFrontEnd(UserLevel level) const = 0;

    // The main window; returns when it closes.
    virtual void RunMainWindow(const CStartupSession& session) = 0;
    // The checker wizard and the factory window for one scanner; their result 4 means the
    // scanner is no longer to be used (no drain, no saving of settings, no close).
    virtual int RunCheckerWizard(const CStartupSession&) { return 2; }
    virtual int RunFactoryMode(const CStartupSession&) { return 2; }

    // Between scanners at the checker and factory levels: waits until the operator attaches
    // the next scanner (device names and USB product ids of the wanted scanner). 1 when one is
    // present; 2 (cancel or "&End"), 3 (abort) or -1 (failure) end the run.
    virtual int WaitForNextScanner(const std::vector<std::string>& deviceNames,
                                   const std::vector<std::uint16_t>& productIds) = 0;
};
