/*
 * Exercises the tool's wait, start-up and message windows on their own, using a simulated tool or
 * injected callbacks instead of a real device. The wait dialogs are run with a procedure or a
 * reconnect, and their return codes are checked. The no-devices window (CConfig) gets fake rescan,
 * probe, listing and simulator-start callbacks, so its texts and button outcomes can be checked
 * without hardware. Message boxes are either captured by MessageRecorder, which replaces the
 * UiMessages handler for its lifetime, or shown for real and closed by a timer. Screenshots are
 * saved only when the screenshot folder is set.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <functional>
#include <vector>

#include "app/qt/CAboutDlg.h"
#include "app/qt/CConfig.h"
#include "app/qt/CFactoryWaitDeviceDlg.h"
#include "app/qt/CPasswordDialog.h"
#include "app/qt/CWaitDeviceArrival.h"
#include "app/qt/CWaitDialog.h"
#include "base/BuildInfo.h"
#include "device/CCmdError.h"
#include "widgets/WidgetTestSupport.h"

using widget_test::SimulatedTool;

class WaitWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void waitDialogRunsTheProcedureAndBlinks();
    void waitDialogShowsACommandErrorAndAnswersMinusOne();
    void deviceArrivalWaitShowsItsTextAndReconnects();
    void factoryWaitEndsWithEnd();
    void startUpDialogs();
    void noDevicesFoundSaysWhatWasSearchedAndWhatToDo_data();
    void noDevicesFoundSaysWhatWasSearchedAndWhatToDo();
    void noDevicesFoundNamesAScannerClosedToTheUserAndTheRules();
    void noDevicesFoundListsTheScannersAndOpensTheSimulatedOne();
    void messageBoxesCarryTheIconOfWhatTheySay();
};

void WaitWindowsTest::waitDialogRunsTheProcedureAndBlinks() {
    CWaitDialog window("Wait!\nA little more.", true);
    std::atomic<bool> release{false};
    int shown = 0;
    int hidden = 0;
    QTimer sampler;
    // Every 250 ms the sampler counts whether the label is blank or shown; after 12 ticks (about 3
    // s) it sets release, which ends the procedure.
    connect(&sampler, &QTimer::timeout, [&] {
        (window.TextLabel()->text().isEmpty() ? hidden : shown)++;
        if (shown + hidden == 1) widget_test::SaveScreenshot(&window, "wait_dialog");
        if (shown + hidden >= 12) release = true;
    });
    sampler.start(250);
    // The procedure spins on release with 10 ms sleeps, and release is only set by the GUI-thread
    // timer. The test therefore finishes only if Run keeps the event loop going while the
    // procedure runs elsewhere.
    const int result = window.Run([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return 42;
    });
    QCOMPARE(result, 42);
    // At least one blank tick proves the text blinks, and more shown than blank ticks means it is
    // visible most of the time.
    QVERIFY(hidden >= 1);
    QVERIFY(shown > hidden);
}

void WaitWindowsTest::waitDialogShowsACommandErrorAndAnswersMinusOne() {
    widget_test::MessageRecorder messages;
    CWaitDialog window("Wait!", false);
    // A CCmdError thrown by the procedure becomes a -1 result and a single recorded message
    // carrying its text with an empty caption.
    QCOMPARE(window.Run([]() -> int { throw CCmdError("Scanner cover is open."); }), -1);
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY(messages.texts[0].contains("Scanner cover is open."));
    QCOMPARE(messages.captions[0], QString(""));
}

void WaitWindowsTest::deviceArrivalWaitShowsItsTextAndReconnects() {
    SimulatedTool tool(R"({"resetDelayMs": 50})");
    {
        // With a null arrivals source and no text the window shows its default caution; this
        // scoped window is destroyed before the real wait below.
        CWaitDeviceArrival caution(*tool.scanner, nullptr);
        QVERIFY(caution.TextLabel()->text().startsWith("<Attention>\nDo not turn off"));
        caution.show();
        QVERIFY(QTest::qWaitForWindowExposed(&caution));
        widget_test::SaveScreenshot(&caution, "wait_device_arrival_caution");
    }
    CWaitDeviceArrival window(*tool.scanner, tool.arrivals.get(), "Wait!\nA little more.");
    QCOMPARE(window.TextLabel()->text(), QString("Wait!\nA little more."));
    QTimer::singleShot(300, [&] { widget_test::SaveScreenshot(&window, "wait_device_arrival"); });
    // The simulated scanner comes back at once and announces itself: one attempt 4 s later.
    QCOMPARE(window.Run(), 1);
    QVERIFY(tool.scanner->IsConnected());
}

void WaitWindowsTest::factoryWaitEndsWithEnd() {
    SimulatedTool tool;
    CFactoryWaitDeviceDlg window(*tool.scanner, tool.arrivals.get(),
                                 {std::string(CScanner::kStillImageDeviceName)}, {0x0118});
    // Run blocks, so the click on &End has to come from a timer; &End makes Run answer 2.
    QTimer::singleShot(200, [&] {
        widget_test::SaveScreenshot(&window, "factory_wait_device");
        QTest::mouseClick(widget_test::ButtonWithText(&window, "&End"), Qt::LeftButton);
    });
    QCOMPARE(window.Run(), 2);
}

void WaitWindowsTest::startUpDialogs() {
    CPasswordDialog password;
    QCOMPARE(password.KeyField()->echoMode(), QLineEdit::Password);
    auto* prompt = password.findChild<QLabel*>("prompt");
    QVERIFY(prompt != nullptr);
    QCOMPARE(prompt->text(), QString("Enter the service &key:"));
    // The prompt's buddy is the key field, so the &k mnemonic moves focus into it.
    QCOMPARE(prompt->buddy(), static_cast<QWidget*>(password.KeyField()));
    password.show();
    QTest::keyClicks(password.KeyField(), "egret");
    widget_test::SaveScreenshot(&password, "password");
    password.accept();
    QCOMPARE(password.Key(), QString("egret"));

    int rescans = 0;
    bool found = false;
    // The rescan callback counts its calls and returns found, so the test decides whether a search
    // succeeds.
    CConfig config([&] {
        ++rescans;
        return found;
    });
    config.show();
    widget_test::SaveScreenshot(&config, "no_devices_found");
    // RescanNow runs the callback at once: false keeps the dialog open, true accepts it.
    config.RescanNow();
    QVERIFY2(config.isVisible(), "a failed search keeps the window open");
    found = true;
    config.RescanNow();
    QCOMPARE(config.result(), int(QDialog::Accepted));
    // Only the two explicit rescans reached the callback; constructing and showing the window did
    // not call it.
    QCOMPARE(rescans, 2);

    CAboutDlg about;
    about.show();
    // The product line is a fixed prefix followed by the build version.
    QCOMPARE(about.ProductLine()->text(), QString("HXD-118 Tool Version ") + BuildInfo::kVersion);
    QVERIFY(!about.LegalLine()->text().contains("Copyright"));
    QVERIFY(about.LegalLine()->text().contains("Norvel"));
    widget_test::SaveScreenshot(&about, "about");
}

void WaitWindowsTest::noDevicesFoundSaysWhatWasSearchedAndWhatToDo_data() {
    // Each row picks a device kind plus the fragments its search hint must and must not contain.
    // The sti row expects USB and SCSI generic hints and how to select the simulator, aspi only
    // SCSI generic, and sim only the simulator and Rescan.
    QTest::addColumn<int>("device");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("saysNot");
    QTest::newRow("sti") << int(CDeviceSelection::Kind::Sti)
                         << QStringList{"USB",       "2E6A", "/dev/sg", "udev", "HXD118_DEVICE=sim",
                                        "Device=sim"}
                         << QStringList{};
    QTest::newRow("aspi") << int(CDeviceSelection::Kind::Aspi)
                          << QStringList{"/dev/sg", "HXD118_DEVICE=sim"} << QStringList{"USB"};
    QTest::newRow("sim") << int(CDeviceSelection::Kind::Sim)
                         << QStringList{"simulated scanner", "Rescan"}
                         << QStringList{"udev", "HXD118_DEVICE=sim"};
}

void WaitWindowsTest::noDevicesFoundSaysWhatWasSearchedAndWhatToDo() {
    QFETCH(int, device);
    QFETCH(QStringList, says);
    QFETCH(QStringList, saysNot);
    // No rescan callback and no parent; only the kind varies, so the hint text depends on the kind
    // alone.
    CConfig config({}, nullptr, static_cast<CDeviceSelection::Kind>(device));
    config.show();
    QVERIFY(QTest::qWaitForWindowExposed(&config));
    const QString hint = config.SearchHint()->text();
    for (const QString& part : says) {
        QVERIFY2(hint.contains(part), qPrintable(part + " missing from: " + hint));
    }
    for (const QString& part : saysNot) {
        QVERIFY2(!hint.contains(part), qPrintable(part + " in: " + hint));
    }
    widget_test::SaveScreenshot(
        &config, QString("no_devices_found_%1")
                     .arg(CDeviceSelection::KindName(static_cast<CDeviceSelection::Kind>(device))));
}

// A scanner that is attached but closed to this user: the window keeps its fixed text, names
// where the scanner is and the rules file, and looks again after a failed rescan.
void WaitWindowsTest::noDevicesFoundNamesAScannerClosedToTheUserAndTheRules() {
    std::vector<std::pair<bool, bool>> asked;
    std::vector<std::string> found;
    // The probe records which transports it was asked about (USB, SCSI generic) and returns the
    // current found list, so one lambda both spies on and steers the window.
    const auto probe = [&](bool usb, bool scsiGeneric) {
        asked.emplace_back(usb, scsiGeneric);
        return found;
    };
    // Before anything is found, the hint gives the general access warning and leaves out the rules
    // file.
    CConfig config([] { return false; }, nullptr, CDeviceSelection::Kind::Sti, probe);
    QCOMPARE(config.SearchHint()->text().contains(BuildInfo::kUdevRulesFile), false);
    QVERIFY(config.SearchHint()->text().contains("may lack access rights"));

    found = {"USB 1-4", "/dev/sg2"};
    config.RescanNow();  // fails: the window stays and looks again
    config.show();
    QVERIFY(QTest::qWaitForWindowExposed(&config));
    const QString hint = config.SearchHint()->text();
    QCOMPARE(config.findChild<QLabel*>("noDevices")->text(), QString("No Devices Found."));
    for (const QString& part : {QString("this user may not open it (USB 1-4, /dev/sg2)"),
                                QString(BuildInfo::kUdevRulesFile), QString("Searched: USB")}) {
        QVERIFY2(hint.contains(part), qPrintable(part + " missing from: " + hint));
    }
    QVERIFY2(!hint.contains("may lack access rights"), qPrintable(hint));
    // The rules file is named before the "Searched:" part of the hint.
    QVERIFY(hint.indexOf(BuildInfo::kUdevRulesFile) < hint.indexOf("Searched:"));
    // Two probes for sti, each asking about both USB and SCSI generic: one when the window is
    // built and one on the rescan.
    const std::vector<std::pair<bool, bool>> stiAsks = {{true, true}, {true, true}};
    QVERIFY(asked == stiAsks);
    widget_test::SaveScreenshot(&config, "no_devices_found_not_accessible");

    // SCSI generic only for aspi; the simulated scanner is never looked for.
    asked.clear();
    // aspi probes once, for SCSI generic only, and the sim window never probes, which leaves the
    // single {false, true} entry.
    CConfig aspi({}, nullptr, CDeviceSelection::Kind::Aspi, probe);
    QVERIFY(aspi.SearchHint()->text().contains("/dev/sg2"));
    CConfig sim({}, nullptr, CDeviceSelection::Kind::Sim, probe);
    QVERIFY(!sim.SearchHint()->text().contains("/dev/sg2"));
    const std::vector<std::pair<bool, bool>> aspiAsks = {{false, true}};
    QVERIFY(asked == aspiAsks);
}

// The window keeps its caption, text and "&Rescan", lists what hxd118ctl devices lists, and
// offers the simulated scanner to whoever started the tool from the menu.
void WaitWindowsTest::noDevicesFoundListsTheScannersAndOpensTheSimulatedOne() {
    // One USB scanner this user may not open and one SCSI generic scanner running the boot program
    // that it may open.
    AttachedScanner usb;
    usb.link = AttachedScanner::Link::Usb;
    usb.busPath = "1-4";
    usb.node = "/dev/bus/usb/001/004";
    usb.vendorId = 0x2E6A;
    usb.productId = 0x0118;
    usb.serial = "HX000004";
    usb.mayOpen = false;
    AttachedScanner boot;
    boot.link = AttachedScanner::Link::ScsiGeneric;
    boot.busPath = "2:0:0:0";
    boot.node = "/dev/sg2";
    boot.program = AttachedScanner::Program::Boot;
    boot.mayOpen = true;
    std::vector<AttachedScanner> attached = {usb, boot};
    int opened = 0;
    bool starts = false;
    const auto noProbe = [](bool, bool) { return std::vector<std::string>{}; };
    // The callbacks are, in order: a rescan that always fails, a probe that finds nothing, the
    // attached list captured by reference (so clearing it changes what a rescan sees), and the
    // simulator start, which counts calls and returns starts.
    CConfig config([] { return false; }, nullptr, CDeviceSelection::Kind::Sti, noProbe,
                   [&] { return attached; },
                   [&] {
                       ++opened;
                       return starts;
                   });
    config.show();
    QVERIFY(QTest::qWaitForWindowExposed(&config));
    QCOMPARE(config.windowTitle(), QString("Config"));
    QCOMPARE(config.findChild<QLabel*>("noDevices")->text(), QString("No Devices Found."));
    QVERIFY(config.findChild<QPushButton*>() != nullptr);
    QStringList buttons;
    for (const auto* button : config.findChildren<QPushButton*>()) {
        buttons << button->text();
    }
    QVERIFY2(buttons.contains("&Rescan"), qPrintable(buttons.join(", ")));
    const QString list = config.DeviceList()->text();
    // Each entry shows the link and bus path, then the USB ids in lowercase hex, the node, the
    // serial where there is one, the program where known, and whether this user may open it.
    for (const QString& part :
         {QString("USB 1-4: 2e6a:0118, /dev/bus/usb/001/004, serial HX000004, this user may not "
                  "open it"),
          QString("SCSI generic 2:0:0:0: /dev/sg2, boot program, this user may open it")}) {
        QVERIFY2(list.contains(part), qPrintable(part + " missing from: " + list));
    }
    widget_test::SaveScreenshot(&config, "no_devices_found_device_list");

    // A rescan looks again; the list follows.
    attached.clear();
    config.RescanNow();
    // With nothing attached, the rescanned list shows "none".
    QVERIFY2(config.DeviceList()->text().contains("none"), qPrintable(config.DeviceList()->text()));

    // A start that fails keeps the window; one that works closes it, giving up the search.
    QVERIFY(config.OpenSimulatorButton() != nullptr);
    QTest::mouseClick(config.OpenSimulatorButton(), Qt::LeftButton);
    QCOMPARE(opened, 1);
    QVERIFY(config.isVisible());
    starts = true;
    QTest::mouseClick(config.OpenSimulatorButton(), Qt::LeftButton);
    QCOMPARE(opened, 2);
    // A successful start rejects the dialog rather than accepting it, since the device search
    // itself was given up.
    QCOMPARE(config.result(), int(QDialog::Rejected));
    QVERIFY(!config.isVisible());

    // Looking for the simulated scanner itself, the button would only find it busy again.
    CConfig sim(
        {}, nullptr, CDeviceSelection::Kind::Sim, noProbe,
        [] { return std::vector<AttachedScanner>{}; }, [] { return true; });
    // When the window is looking for the simulated scanner, no start button is created at all.
    QVERIFY(sim.OpenSimulatorButton() == nullptr);
}

// The real boxes, not the recorder: what the user sees.
void WaitWindowsTest::messageBoxesCarryTheIconOfWhatTheySay() {
    struct Case {
        std::function<void()> show;
        QMessageBox::Icon icon;
    };
    const std::vector<Case> cases = {
        {[] { UiMessages::Show(nullptr, "Completed"); }, QMessageBox::Information},
        {[] { UiMessages::ShowWarning(nullptr, "Invalid param"); }, QMessageBox::Warning},
        {[] { UiMessages::ShowError(nullptr, "Scanner cover is open."); }, QMessageBox::Critical},
    };
    for (const Case& c : cases) {
        QMessageBox::Icon seen = QMessageBox::NoIcon;
        QTimer closer;
        // Every 20 ms the closer looks for the active modal message box, records its icon and
        // accepts it, because each Show call blocks until its box is closed.
        connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen = box->icon();
                box->accept();
            }
        });
        closer.start(20);
        c.show();
        // seen stays NoIcon if no box appeared; a new closer per case keeps each reading separate.
        QCOMPARE(seen, c.icon);
    }
}

QTEST_MAIN(WaitWindowsTest)
#include "WaitWindowsTest.moc"
