#pragma once

#include <QString>

#include "app/IStartupFrontEnds.h"

class IDeviceArrivalSource;
class QWidget;

// The desktop application's windows for start-up: the Password dialog, "No Devices Found.",
// the main window and the wait for the next scanner. The checker wizard and the factory
// window are not part of this build; start-up says so for their levels.
class CQtStartupFrontEnds : public IStartupFrontEnds {
public:
    struct Options {
        bool simulated = false;
        IDeviceArrivalSource* arrivals = nullptr;
        // When set, the main window saves a picture of itself there once it shows, and closes.
        QString screenshotPath;
    };

    explicit CQtStartupFrontEnds(Options options);

    std::optional<std::string> AskPassword() override;
    bool NoDevicesFound(const std::function<bool()>& rescan) override;
    void ShowMessage(const std::string& text, const std::string& caption) override;
    bool HasFrontEnd(UserLevel level) const override;
    void RunMainWindow(const CStartupSession& session) override;
    int WaitForNextScanner(const std::vector<std::string>& deviceNames,
                           const std::vector<std::uint16_t>& productIds) override;

private:
    Options options_;
};
