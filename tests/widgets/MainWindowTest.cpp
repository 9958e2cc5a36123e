/*
 * Drives the main tool window against a simulated scanner and checks what it shows and does. The
 * tests cover which buttons each user level gets, the sensor monitor tied to one level, the status
 * line and total count, the Clear, registration and F1 actions, and how device arrivals pause and
 * reconnect the window. Each test builds a SimulatedTool from a JSON description, constructs
 * CCorvidToolDlg on its context, then reads the window's accessors or the scanner's state.
 * MessageRecorder collects the message boxes a test raises, and ModalOperator acts on the modal
 * windows the main window opens.
 */
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <QCheckBox>
#include <QComboBox>

#include "app/qt/CCorvidToolDlg.h"
#include "device/NorvelUsbIds.h"
#include "service/qt/CDunlinsDlg.h"
#include "widgets/ModalOperator.h"
#include "widgets/WidgetTestSupport.h"

using widget_test::SimulatedTool;

namespace {

// Arrivals the test plants, as the system's hot-plug events would report them.
class PlantedArrivals : public IDeviceArrivalSource {
public:
    bool Available() const override { return true; }
    // Hands over everything planted since the last call and leaves pending empty, so a second call
    // with nothing new planted returns nothing; the tests read pending afterwards to tell whether
    // the window took the arrivals.
    std::vector<std::string> TakeArrivals() override { return std::exchange(pending, {}); }

    // Filled directly by the tests before they poll the window.
    std::vector<std::string> pending;
};

}  // namespace

// Each private slot is one Qt Test case; a slot ending in _data supplies the rows for the slot of
// the same name without that suffix.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void eachLevelShowsExactlyItsButtons_data();
    void eachLevelShowsExactlyItsButtons();
    void sensorMonitorOpensByItselfAtItsLevelAndFromItsButton_data();
    void sensorMonitorOpensByItselfAtItsLevelAndFromItsButton();
    void statusLineWithAndWithoutSerialNumber();
    void bootModeShowsZero();
    void clearRunsThroughTheWaitWindowAndRefreshes();
    void registrationAdjustmentWritesTheValueOfThePreview();
    void f1SequenceWritesTheCorrectionDataAndSaysCompleted();
    void titleSaysTheScannerIsSimulated();
    void deviceChangePausesThenReconnects_data();
    void deviceChangePausesThenReconnects();
    void arrivalsDuringAnotherModalWindowAreLeftToIt();
};

// Each row pairs a user level, cast to UserLevel, with the buttons it shows beyond the nine every
// level shows. Levels 1 to 3 add none, levels 4 to 6 all add the CM&OS Monitor button, and Clear
// appears only at level 5.
void MainWindowTest::eachLevelShowsExactlyItsButtons_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("service") << 1 << QStringList{};
    QTest::newRow("no key") << 2 << QStringList{};
    QTest::newRow("checker") << 3 << QStringList{};
    QTest::newRow("sensor monitor") << 4 << QStringList{"CM&OS Monitor..."};
    QTest::newRow("factory") << 5
                             << QStringList{"CM&OS Monitor...", "ADCo&n...", "&Hardware...",
                                            "C&lear"};
    QTest::newRow("administrator")
        << 6 << QStringList{"CM&OS Monitor...",      "ADCo&n...",
                            "&Hardware...",          "&Test Scan ",
                            "Imprint R&egistration", "Anapro Adjustment(&J) ...",
                            "DFD Adju&stment",       "Document Sensor &Adjustment...",
                            "Re&gist Data..."};
}

// Passes when the visible button texts equal the nine common ones plus the row's extras, and when
// every button is enabled exactly when it is visible, so hidden buttons are also disabled.
void MainWindowTest::eachLevelShowsExactlyItsButtons() {
    QFETCH(int, level);
    QFETCH(QStringList, extra);
    widget_test::MessageRecorder messages;
    // The sensor-monitor level opens the monitor over the main window; it is closed again.
    widget_test::ModalOperator closeTheMonitor({}, {{}, true});
    SimulatedTool tool(R"({"serial": "SIM00042", "counters": {"4": 1200}})",
                       static_cast<UserLevel>(level));
    QVERIFY(tool.connected);
    CCorvidToolDlg window(tool.context);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QStringList expected = {"&Registration Adjustment...",
                            "&Firm Load...",
                            "&Close",
                            "A&bout...",
                            "&Dcon Check...",
                            "Check De&vice...",
                            "Co&unter",
                            "&Manual Adjust...",
                            "Health(&K)..."};
    expected << extra;
    // The expected list is sorted, so VisibleButtonTexts must give its texts in the same sorted
    // order for the comparison to hold, whatever the layout order.
    expected.sort();
    QCOMPARE(widget_test::VisibleButtonTexts(&window), expected);
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        QCOMPARE(button->isEnabled(), button->isVisible());
    }
    // A short wait before the screenshot, which is named per level, e.g. main_window_level_6.
    QTest::qWait(50);
    widget_test::SaveScreenshot(&window, QString("main_window_level_%1").arg(level));
}

// At level 4 the monitor opens on its own once the window is shown; at level 5 it opens only from
// the CM&OS Monitor button.
void MainWindowTest::sensorMonitorOpensByItselfAtItsLevelAndFromItsButton_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("byItself");
    QTest::newRow("sensor monitor") << 4 << true;
    QTest::newRow("factory") << 5 << false;
}

void MainWindowTest::sensorMonitorOpensByItselfAtItsLevelAndFromItsButton() {
    QFETCH(int, level);
    QFETCH(bool, byItself);
    widget_test::MessageRecorder messages;
    SimulatedTool tool(R"({"serial": "SIM00042"})", static_cast<UserLevel>(level));
    // The tool INI's LED values reach the scanner before the monitor reads them back.
    tool.context.readIni = [](const std::string& section, const std::string& key, int value) {
        // Every other section and key falls through to the value passed in, so only the front
        // green LED gets a value the test can recognise.
        return section == "DUNLINS" && key == "Front.Green" ? 3456 : value;
    };
    QString resolution, colour;
    bool monitoring = false;
    // -1 stays only if the monitor handler never ran.
    int frontGreen = -1;
    // Runs on the monitor dialog once it is modal; it copies the dialog's settings into the locals
    // before closing it, so the test can check them afterwards.
    widget_test::ModalOperator monitor({[&](QWidget* window) {
        auto* dunlins = qobject_cast<CDunlinsDlg*>(window);
        QVERIFY(dunlins != nullptr);
        // When the monitor opened by itself the test waits until it has drawn strips; when it was
        // opened from the button the condition is already true and no wait happens.
        QTRY_VERIFY(dunlins->StripsShown() > 0 || !byItself);
        monitoring = dunlins->MonitorBox()->isChecked();
        resolution = dunlins->ResolutionList()->currentText();
        colour = dunlins->ColourList()->currentText();
        frontGreen = dunlins->Monitor().Values().leds[0].Green;
        window->close();
    }});
    CCorvidToolDlg window(tool.context);
    window.show();
    if (!byItself) {
        // Set before the click, so the monitor can be seen to take the scanner's current
        // resolution of 600 instead of the level's 300 dpi preset.
        tool.scanner->xResolution = 600;
        QTest::mouseClick(window.ButtonFor(CCorvidToolDlg::Button::CmosMonitor), Qt::LeftButton);
    }
    // Waits until the operator has seen exactly one modal window, the monitor.
    QTRY_COMPARE(monitor.seen, QStringList{"CDunlinsDlg"});
    // Any message box raised on the way fails the test and lists its texts.
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("; ")));
    if (byItself) {
        // The level's presets: 300 dpi colour, the values read from the scanner, monitoring.
        QCOMPARE(resolution, QString("300"));
        QCOMPARE(colour, QString("Color"));
        QCOMPARE(frontGreen, 3456);
        QVERIFY(monitoring);
    } else {
        QCOMPARE(resolution, QString("600"));
        QVERIFY(!monitoring);
    }
}

// The status line is the identification text, eight spaces, "Serial No : " and the serial. With an
// empty serial only the identification remains, but only after Refresh re-reads the scanner.
void MainWindowTest::statusLineWithAndWithoutSerialNumber() {
    SimulatedTool tool(R"({"serial": "SIM00042", "counters": {"4": 1200}})");
    CCorvidToolDlg window(tool.context);
    const QString identification = QString::fromStdString(tool.scanner->IdentificationText());
    QCOMPARE(window.StatusLine()->text(), identification + "        Serial No : SIM00042");
    // Counter 4 of the description, 1200, is what the total count field shows.
    QCOMPARE(window.TotalCountField()->text(), QString("1200"));

    tool.scanner->SetSerialNumberText("");
    window.Refresh();
    QCOMPARE(window.StatusLine()->text(), identification);
}

// After switching to boot mode and identifying again, the window shows 0 as the total and drops
// the serial from the status line, although the description holds a count of 1200.
void MainWindowTest::bootModeShowsZero() {
    SimulatedTool tool(R"({"serial": "SIM00042", "counters": {"4": 1200}})");
    tool.scanner->ChangeBootMode();
    tool.scanner->Identify(0);
    CCorvidToolDlg window(tool.context);
    QCOMPARE(window.TotalCountField()->text(), QString("0"));
    QCOMPARE(window.StatusLine()->text(),
             QString::fromStdString(tool.scanner->IdentificationText()));
}

// Clear is offered only at the factory level, hence UserLevel::Factory. After the click the window
// shows 0 at once. The service page read back has both the second counter and the 32-bit value at
// 88 at zero, and the serial number survives.
void MainWindowTest::clearRunsThroughTheWaitWindowAndRefreshes() {
    SimulatedTool tool(R"({"serial": "SIM00042", "counters": {"4": 1200, "28": 4, "88": 9}})",
                       UserLevel::Factory);
    CCorvidToolDlg window(tool.context);
    window.show();
    QCOMPARE(window.TotalCountField()->text(), QString("1200"));
    QTest::mouseClick(window.ButtonFor(CCorvidToolDlg::Button::Clear), Qt::LeftButton);
    QCOMPARE(window.TotalCountField()->text(), QString("0"));
    const CServiceData page = tool.Page();
    QCOMPARE(page.SecondCounter(), 0u);
    QCOMPARE(page.Get32(88), 0u);
    QCOMPARE(tool.scanner->ReadSerialNumber(), std::string("SIM00042"));
}

// A chart whose top edge arrives 5 lines (300 dpi) late, paper on the tray, and a quick reset.
const char* const kChartOnTray =
    R"({"resetDelayMs": 50, "operator": [{"at": 0, "action": "paperOnTray"}],
        "imaging": {"chart": {"topErrorMm": 0.4233}}})";

// 0.4233 mm is 5 lines at 300 dpi (25.4 / 300 = 0.0847 mm per line). The adjustment writes a value
// near 10 at 600 dpi and may be off by up to 2. The preview bitmap lands in the folder given to
// SetTempFolder.
void MainWindowTest::registrationAdjustmentWritesTheValueOfThePreview() {
    widget_test::MessageRecorder messages;
    SimulatedTool tool(kChartOnTray);
    tool.scanner->Acquisition().SetTempFolder(tool.Folder());
    CCorvidToolDlg window(tool.context);
    window.show();
    QTest::mouseClick(window.ButtonFor(CCorvidToolDlg::Button::RegistrationAdjustment),
                      Qt::LeftButton);
    QCOMPARE(messages.texts.size(), 0);
    // 5 lines late at 300 dpi are 10 dots at 600 dpi.
    QVERIFY(std::abs(tool.scanner->ReadRegistrationValue() - 10) <= 2);
    QVERIFY(std::filesystem::exists(tool.Folder() / "PreViewFront.bmp"));
}

void MainWindowTest::f1SequenceWritesTheCorrectionDataAndSaysCompleted() {
    widget_test::MessageRecorder messages;
    SimulatedTool tool(kChartOnTray);
    tool.scanner->Acquisition().SetTempFolder(tool.Folder());
    CCorvidToolDlg window(tool.context);
    window.show();
    window.activateWindow();
    // F1 goes to the focused window, so the test waits until the main window is active before
    // pressing it.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    // The sequence reports nothing but "Completed"; any error box would show up in this list as
    // well.
    QCOMPARE(messages.texts, QStringList{"Completed"});
    // The sequence's first step says what it measured and wrote, as the button does.
    QVERIFY(window.RegistrationResult()->isVisible());
    QVERIFY(window.RegistrationResult()->text().contains("registration value"));
    // 0 means no sequence is still running once the key click returns.
    QCOMPARE(window.SequenceActive(), 0);
    // The correction data file must hold more than 12 bytes, and the raw file must exist beside
    // it.
    QVERIFY(std::filesystem::file_size(tool.Folder() / "Dokotai.dat") > 12);
    QVERIFY(std::filesystem::exists(tool.Folder() / "DokotaiRaw.dat"));
    // The sequence leaves the scanner out of boot mode.
    QVERIFY(!tool.scanner->IsBootMode());
    widget_test::SaveScreenshot(&window, "MainWindowAfterF1");
}

void MainWindowTest::titleSaysTheScannerIsSimulated() {
    SimulatedTool tool;
    CCorvidToolDlg window(tool.context);
    QCOMPARE(window.windowTitle(), QString("HXD-118 Tool - simulated scanner"));
    // Title(false) gives the title without the simulated-scanner suffix.
    QCOMPARE(CCorvidToolDlg::Title(false), QString("HXD-118 Tool"));
}

// Each row pairs an arrival path with whether it should pause the window. The scanner's own
// interface name and another name built by norvel_usb::InterfaceName both count; a device path of
// another form does not.
void MainWindowTest::deviceChangePausesThenReconnects_data() {
    QTest::addColumn<QString>("arrival");
    QTest::addColumn<bool>("counts");
    QTest::newRow("scanner back") << QString::fromStdString(
                                         norvel_usb::InterfaceName("2e6a", "0118", "SIM00042"))
                                  << true;
    QTest::newRow("other image device")
        << QString::fromStdString(norvel_usb::InterfaceName("04B8", "0142", "X1")) << true;
    QTest::newRow("memory stick")
        << "\\\\?\\USB#VID_0781&PID_5567#4C53#{A5DCBF10-6530-11D2-901F-00C04FB951ED}" << false;
}

void MainWindowTest::deviceChangePausesThenReconnects() {
    QFETCH(QString, arrival);
    QFETCH(bool, counts);
    SimulatedTool tool(R"({"serial": "SIM00042", "counters": {"4": 1200}})");
    PlantedArrivals arrivals;
    tool.context.arrivals = &arrivals;
    CCorvidToolDlg window(tool.context);
    window.show();
    QCOMPARE(window.TotalCountField()->text(), QString("1200"));
    // The scanner dropped its connection (unplugged and back) and counted on meanwhile.
    tool.scanner->SetTotalCount(1300);
    // Closed, so that IsConnected can become true again only through a reconnect after the pause.
    tool.scanner->Close();

    arrivals.pending = {arrival.toStdString()};
    window.PollDeviceChanges();
    // The window takes every arrival it polls, including ones that do not count.
    QVERIFY(arrivals.pending.empty());
    // A counting arrival starts the pause timer and disables the whole window; otherwise both stay
    // as they were and the scanner is left closed.
    QCOMPARE(window.DeviceChangePause().isActive(), counts);
    QCOMPARE(window.isEnabled(), !counts);
    if (!counts) {
        QVERIFY(!tool.scanner->IsConnected());
        return;
    }
    // The pause lasts 1500 ms, and the Counter button is disabled along with everything else
    // meanwhile.
    QCOMPARE(window.DeviceChangePause().interval(), 1500);
    QVERIFY(!window.ButtonFor(CCorvidToolDlg::Button::Counter)->isEnabled());

    // The pause ends (its timer's timeout, called here instead of waiting 1.5 s).
    window.EndDeviceChangePause();
    QVERIFY(window.isEnabled());
    QVERIFY(window.ButtonFor(CCorvidToolDlg::Button::Counter)->isEnabled());
    QVERIFY2(!window.ButtonFor(CCorvidToolDlg::Button::Clear)->isEnabled(),
             "a control hidden for the level stays disabled");
    QVERIFY(tool.scanner->IsConnected());
    // The field shows 1300, the count set while the scanner was disconnected, so the window
    // re-read the scanner after reconnecting.
    QCOMPARE(window.TotalCountField()->text(), QString("1300"));
}

// While another modal dialog of the window is showing, polling leaves the planted arrival in place
// and starts no pause. Once that dialog is hidden, the window's own polling takes the arrival
// without the test calling PollDeviceChanges, and the pause starts.
void MainWindowTest::arrivalsDuringAnotherModalWindowAreLeftToIt() {
    SimulatedTool tool;
    PlantedArrivals arrivals;
    tool.context.arrivals = &arrivals;
    CCorvidToolDlg window(tool.context);
    window.show();
    QDialog other(&window);
    other.setModal(true);
    other.show();
    arrivals.pending = {norvel_usb::InterfaceName("2E6A", "0118", "SIM00042")};
    window.PollDeviceChanges();
    QCOMPARE(arrivals.pending.size(), std::size_t{1});
    QVERIFY(!window.DeviceChangePause().isActive());

    other.hide();
    // The window's own timer takes them once it is the only window again.
    QTRY_VERIFY(arrivals.pending.empty());
    QVERIFY(window.DeviceChangePause().isActive());
}

// QTEST_MAIN supplies main with an application object; the .moc include is needed because a
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
