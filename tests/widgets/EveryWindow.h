/*
 * Builds, on demand, every window of the tool over one simulated scanner, for tests that go
 * through all of them. The constructor makes three copies of the tool's context that differ only
 * in user level. Windows() then returns a list pairing each window's label with a factory lambda.
 * Those lambdas reach the contexts, the scanner, the graph source and the tool through references.
 * The EveryWindow and the SimulatedTool must therefore still exist whenever a factory is called.
 */
#pragma once

// Every window of the tool, for the tests that go over all of them (header only: every .cpp
// in this folder is a test program).

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "app/qt/CAboutDlg.h"
#include "app/qt/CConfig.h"
#include "app/qt/CCorvidToolDlg.h"
#include "app/qt/CFactoryWaitDeviceDlg.h"
#include "app/qt/CPasswordDialog.h"
#include "app/qt/CWaitDeviceArrival.h"
#include "firmware/qt/CFirmLoadDialog.h"
#include "qa/qt/CCheckerWizard.h"
#include "qa/qt/CFactoryQAMode.h"
#include "qa/qt/CSensorCheck.h"
#include "service/qt/CADConDlg.h"
#include "service/qt/CAdjustmentDlg.h"
#include "service/qt/CBriskoSettingDlg.h"
#include "service/qt/CCheckDeviceDlg.h"
#include "service/qt/CCountersDlg.h"
#include "service/qt/CDCONCheckDlg.h"
#include "service/qt/CDrawGraph.h"
#include "service/qt/CDumpDialog.h"
#include "service/qt/CDumpSaveDlg.h"
#include "service/qt/CDunlinsDlg.h"
#include "service/qt/CGraphViewEasy.h"
#include "service/qt/CHardwareDlg.h"
#include "service/qt/CImprinterResistDlg.h"
#include "service/qt/CRegistDataDlg.h"
#include "service/qt/CScallingControlDialog.h"
#include "service/qt/CScanningDlg.h"
#include "sim/qt/CVirtualScannerPanel.h"
#include "widgets/WidgetTestSupport.h"

namespace widget_test {

// A label and a factory that builds a new window on each call; the unique_ptr hands ownership of
// that window to the caller.
struct NamedWindow {
    QString name;
    std::function<std::unique_ptr<QWidget>()> make;
};

// The windows over one simulated scanner, each at every user level that changes which of
// its controls show.
class EveryWindow {
public:
    // contexts_[i] pairs with kLevels[i], so index 0 is the service context, 1 the factory one and
    // 2 the administrator one; Windows() depends on that order.
    explicit EveryWindow(SimulatedTool& tool) : tool_(tool) {
        for (std::size_t i = 0; i < kLevels.size(); ++i) {
            contexts_[i] = tool.context;
            contexts_[i].userLevel = kLevels[i];
        }
    }

    // The list is rebuilt on every call, but no window exists until a caller runs a `make`; each
    // run builds a fresh window over the same contexts and scanner.
    std::vector<NamedWindow> Windows() {
        // These are references into contexts_, not copies, so a window built later sees the
        // context exactly as this object holds it then.
        CToolContext& service = contexts_[0];
        CToolContext& factory = contexts_[1];
        CToolContext& administrator = contexts_[2];
        // Windows that take the scanner rather than a context use this one object, so they all
        // share the simulated device's state.
        CScannerCorvid& scanner = *tool_.scanner;
        std::vector<NamedWindow> windows = {
            {"main window, service", [&] { return std::make_unique<CCorvidToolDlg>(service); }},
            {"main window, factory", [&] { return std::make_unique<CCorvidToolDlg>(factory); }},
            {"main window, administrator",
             [&] { return std::make_unique<CCorvidToolDlg>(administrator); }},
            {"counter, service", [&] { return std::make_unique<CCountersDlg>(service); }},
            {"counter, administrator",
             [&] { return std::make_unique<CCountersDlg>(administrator); }},
            {"check device", [&] { return std::make_unique<CCheckDeviceDlg>(service); }},
            {"hardware", [&] { return std::make_unique<CHardwareDlg>(administrator); }},
            {"memory dump", [&] { return std::make_unique<CDumpDialog>(administrator); }},
            {"restore", [&] { return std::make_unique<CDumpSaveDlg>(administrator); }},
            {"ad converter monitor", [&] { return std::make_unique<CADConDlg>(administrator); }},
            {"graph view easy", [&] { return std::make_unique<CGraphViewEasy>(graphSource_); }},
            {"dcon check", [&] { return std::make_unique<CDCONCheckDlg>(service); }},
            {"manual adjust", [&] { return std::make_unique<CScallingControlDialog>(service); }},
            {"sensor monitor", [&] { return std::make_unique<CDunlinsDlg>(factory); }},
            // Its work ends at once; the window then holds its (empty) results.
            {"adjustment",
             [&] {
                 // The procedure passed here does nothing, so the adjustment has no work to wait
                 // for.
                 auto window = std::make_unique<CAdjustmentDlg>(scanner, [](CScannerCorvid&) {});
                 window->SetHoldResults(true);
                 return window;
             }},
            {"brisko setting", [&] { return std::make_unique<CBriskoSettingDlg>(administrator); }},
            {"scanning",
             [&] {
                 // The scan's output file goes into the tool's own folder, so it is removed with
                 // the test's files.
                 return std::make_unique<CScanningDlg>(
                     scanner,
                     CScanningParameters{(tool_.Folder() / "scan.bmp").string(), 1, 22, 1, 300});
             }},
            {"imprinter regist",
             [&] { return std::make_unique<CImprinterResistDlg>(administrator); }},
            {"regist data", [&] { return std::make_unique<CRegistDataDlg>(administrator); }},
            {"virtual scanner",
             [&] { return std::make_unique<CVirtualScannerPanel>(tool_.simulator); }},
            {"firm load, service",
             [&] {
                 // Firm load takes the profile and a level directly rather than a context, which
                 // is why its two entries pass Service and Administrator explicitly.
                 return std::make_unique<CFirmLoadDialog>(scanner, *tool_.context.profile,
                                                          UserLevel::Service);
             }},
            {"firm load, administrator",
             [&] {
                 return std::make_unique<CFirmLoadDialog>(scanner, *tool_.context.profile,
                                                          UserLevel::Administrator);
             }},
            {"wait device arrival, caution",
             [&] { return std::make_unique<CWaitDeviceArrival>(scanner, nullptr); }},
            {"factory wait device",
             [&] {
                 // The window waits for a single device name, the scanner's still-image name, and
                 // a single numeric id.
                 return std::make_unique<CFactoryWaitDeviceDlg>(
                     scanner, nullptr,
                     std::vector<std::string>{std::string(CScanner::kStillImageDeviceName)},
                     std::vector<std::uint16_t>{0x0118});
             }},
            // Its settings files are not there: the checks run with their defaults.
            {"checker wizard",
             [&] {
                 // The first settings path names a file that does not exist, and the third is left
                 // empty.
                 return std::make_unique<CCheckerWizard>(
                     scanner,
                     CCheckerWizard::Files{
                         tool_.Folder() / "missing.ini", tool_.Folder() / "Bin" / "Tool.ini", {}});
             }},
            {"factory mode",
             [&] {
                 // The factory window gets a bare environment: only scanner, profile and sleep are
                 // set, and the other members keep their defaults.
                 CFactoryQAModeLogic::Environment environment;
                 environment.scanner = &scanner;
                 environment.profile = tool_.context.profile;
                 // Waits inside factory mode return at once, so building or driving this window
                 // does not stall the test.
                 environment.sleep = [](int) {};
                 return std::make_unique<CFactoryQAMode>(std::move(environment),
                                                         CFactoryQAMode::Hosts{});
             }},
            {"factory sensor check",
             [&] { return std::make_unique<CSensorCheck>(scanner, *tool_.context.profile); }},
            {"about", [&] { return std::make_unique<CAboutDlg>(tool_.context); }},
            {"password", [] { return std::make_unique<CPasswordDialog>(); }},
            {"no devices found", [] { return std::make_unique<CConfig>(CConfig::Rescan{}); }},
        };
        // Callers usually pick an entry by index or by name, so the list's order and labels matter
        // to the tests that use it.
        return windows;
    }

private:
    // Same order as the three context references taken in Windows(): service, factory,
    // administrator.
    static constexpr std::array<UserLevel, 3> kLevels = {UserLevel::Service, UserLevel::Factory,
                                                         UserLevel::Administrator};

    // Held by reference: the tool owns the scanner, simulator, profile and folder that the
    // factories use.
    SimulatedTool& tool_;
    // Every element starts as a copy of tool.context, so any change made to the tool's context
    // after construction does not reach these copies.
    std::array<CToolContext, 3> contexts_;
    // The graph the enlarged view follows.
    CDrawGraph graphSource_;
};

}  // namespace widget_test
