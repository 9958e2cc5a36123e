#pragma once

#include <QString>
#include <memory>

#include "app/IStartupFrontEnds.h"
#include "devicechoice/CDeviceSelection.h"

class CScannerCorvid;
class CSimScanner;
class CVirtualScannerPanel;
class IDeviceArrivalSource;
struct CToolContext;
class QDialog;
class QWidget;

// The desktop application's windows for start-up: the Password dialog, "No Devices Found.",
// the main window, the checker wizard, the factory window and the wait for the next scanner.
class CQtStartupFrontEnds : public IStartupFrontEnds {
public:
    struct Options {
        bool simulated = false;
        // The device that was chosen, for "No Devices Found." to say what it searched.
        CDeviceSelection::Kind device = CDeviceSelection::Kind::Sti;
        IDeviceArrivalSource* arrivals = nullptr;
        // The simulated scanner in this process, when it was chosen: the virtual scanner
        // panel then stands beside the tool's windows (and in their unattended pictures).
        std::shared_ptr<CSimScanner> simulator;
        // When set, the run is unattended: each start-up window (Password, "No Devices
        // Found.", the main window) saves a picture of itself there once it shows and closes
        // as if cancelled, and message boxes go to standard error instead of waiting for OK,
        // so that the tool ends at every level.
        QString screenshotPath;
    };

    explicit CQtStartupFrontEnds(Options options);
    ~CQtStartupFrontEnds() override;
    CQtStartupFrontEnds(const CQtStartupFrontEnds&) = delete;
    CQtStartupFrontEnds& operator=(const CQtStartupFrontEnds&) = delete;

    std::optional<std::string> AskPassword() override;
    bool NoDevicesFound(const std::function<bool()>& rescan) override;
    void ShowMessage(const std::string& text, const std::string& caption) override;
    bool HasFrontEnd(UserLevel level) const override;
    void RunMainWindow(const CStartupSession& session) override;
    // The checker's start (INQUIRY of page F0h, the hardware error state), the checker wizard,
    // and the scanner's pending texts drained. 2 when the scanner reports a hardware error.
    int RunCheckerWizard(const CStartupSession& session) override;
    int RunFactoryMode(const CStartupSession& session) override;
    // "Factory Mode" until the next scanner is attached, over the scanner of the last front
    // end that ran; an unattended run ends after its first scanner.
    int WaitForNextScanner(const std::vector<std::string>& deviceNames,
                           const std::vector<std::uint16_t>& productIds) override;

    // With a screenshot path: whether a picture was saved there.
    bool ScreenshotSaved() const { return screenshotSaved_; }
    // The virtual scanner panel; null unless the scanner is simulated in this process, and
    // until the first window of start-up has opened (the panel opens beside it).
    CVirtualScannerPanel* Panel() const { return panel_.get(); }

private:
    // The window's modal loop; unattended, a picture and a close once it has shown and is
    // filled (by close when given, else as if cancelled).
    int Exec(QDialog& window, const std::function<void()>& close = {});
    // Opens the virtual scanner panel when the scanner is simulated and it is not open yet.
    void ShowPanel();
    // The context every window of a session gets.
    CToolContext Context(const CStartupSession& session) const;

    Options options_;
    std::unique_ptr<CVirtualScannerPanel> panel_;
    bool screenshotSaved_ = false;
    // The scanner the last front end worked with: the wait for the next one asks it what
    // is attached.
    CScannerCorvid* lastScanner_ = nullptr;
};
