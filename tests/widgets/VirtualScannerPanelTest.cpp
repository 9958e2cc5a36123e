/*
 * Drives the on-screen virtual scanner panel against a simulated tool and checks that each
 * operator action reaches both the scanner's sensor state and the panel's own status text. Each
 * test builds its own SimulatedTool and opens a CVirtualScannerPanel over that tool's simulator.
 * It then acts through the panel's buttons or on the simulator directly, and reads the result back
 * through the scanner, a service-check dialog or the panel's state label. QTRY_VERIFY polls so the
 * panel's refresh has time to catch up after each action.
 */
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "Scanner/qt/CSensorInputPicture.h"
#include "app/qt/CCorvidToolDlg.h"
#include "commands/SensorState.h"
#include "qa/CSensorDebounce.h"
#include "service/CDconCheckLogic.h"
#include "service/qt/CDCONCheckDlg.h"
#include "sim/qt/CVirtualScannerPanel.h"
#include "widgets/WidgetTestSupport.h"

using widget_test::SimulatedTool;
using Key = CSimOperatorPanel::Key;

class VirtualScannerPanelTest : public QObject {
    Q_OBJECT
private slots:
    void holdingStopForASecondIsExactlyOnePress();
    void coveringTheRegistrationSensorShowsInTheDconCheck();
    void sheetsOnTheTrayFeedAndAnEmptyTrayStops();
    void thePanelStaysUsableWhileAModalWindowRuns();
    void theToolWithThePanelBesideIt();
};

// The checker's debounce (500 ms, 5 samples) over the scanner's own reads while the panel's
// stop button is held down for a second: one clean press, seen once, and released after.
void VirtualScannerPanelTest::holdingStopForASecondIsExactlyOnePress() {
    SimulatedTool tool;
    CVirtualScannerPanel panel(tool.simulator);
    panel.show();
    CSensorDebounce debounce;
    debounce.Setup(500, 5);
    int rawPresses = 0;
    int debouncedPresses = 0;
    bool rawBefore = false;
    bool debouncedBefore = false;
    QElapsedTimer clock;
    clock.start();
    // Each sample reads the scanner once and feeds that same word to the debounce with the elapsed
    // time. It counts rising edges of the raw and the debounced stop bit separately, and the 10 ms
    // wait lets the panel's events and timers run between reads.
    const auto sample = [&] {
        const std::uint32_t state = tool.scanner->ReadSensorState();
        const bool raw = SensorState::IsSet(state, SensorState::kStopKey);
        const bool debounced =
            (debounce.Apply(state, clock.elapsed()) & (1u << SensorState::kStopKey)) != 0;
        rawPresses += raw && !rawBefore;
        debouncedPresses += debounced && !debouncedBefore;
        rawBefore = raw;
        debouncedBefore = debounced;
        QTest::qWait(10);
    };
    // Twenty idle samples (about 200 ms) settle the debounce on a released key before the press,
    // so its first edge belongs to the press.
    for (int i = 0; i < 20; ++i) sample();
    QPushButton* stop = panel.KeyButton(Key::Stop);
    QTest::mousePress(stop, Qt::LeftButton);
    const qint64 pressedAt = clock.elapsed();
    while (clock.elapsed() - pressedAt < 1000) sample();
    QVERIFY(panel.StateLabel()->text().contains("Stop key: held"));
    QTest::mouseRelease(stop, Qt::LeftButton);
    // Thirty samples after the release let both bits drop, which the last check on rawBefore and
    // debouncedBefore requires.
    for (int i = 0; i < 30; ++i) sample();

    // These are rising-edge counts, so a bounce or a repeated report during the hold would push
    // either one above 1.
    QCOMPARE(rawPresses, 1);
    QCOMPARE(debouncedPresses, 1);
    QVERIFY(!rawBefore && !debouncedBefore);
    QTRY_VERIFY(panel.StateLabel()->text().contains("Stop key: released"));
}

void VirtualScannerPanelTest::coveringTheRegistrationSensorShowsInTheDconCheck() {
    SimulatedTool tool;
    CVirtualScannerPanel panel(tool.simulator);
    panel.show();
    CDCONCheckDlg dcon(tool.context);
    dcon.show();
    CSensorInputPicture* picture = dcon.PictureFor(CDCONCheckDlg::RegistrationSensor);
    QVERIFY(!picture->On());

    QTest::mouseClick(panel.RegistrationButton(), Qt::LeftButton);
    QTRY_VERIFY(picture->On());
    QTRY_VERIFY(panel.StateLabel()->text().contains("Registration sensor: covered"));
    // The button toggles: a second click uncovers the sensor again.
    QTest::mouseClick(panel.RegistrationButton(), Qt::LeftButton);
    QTRY_VERIFY(!picture->On());
}

// One sheet put on the tray is fed by a scan; the tray is then empty and the next scan
// fails with the scanner's no-paper error.
void VirtualScannerPanelTest::sheetsOnTheTrayFeedAndAnEmptyTrayStops() {
    SimulatedTool tool;
    tool.scanner->Acquisition().SetTempFolder(tool.Folder());
    CVirtualScannerPanel panel(tool.simulator);
    panel.show();
    QTRY_VERIFY(panel.StateLabel()->text().contains("Tray: empty"));
    QTest::mouseClick(panel.AddSheetButton(), Qt::LeftButton);
    QTRY_VERIFY(panel.StateLabel()->text().contains("Tray: 1 sheet"));

    CDconCheckLogic logic(*tool.scanner);
    // nullopt means the preview scan succeeded, and it takes the single sheet off the tray.
    QCOMPARE(logic.RunPreview(0, 1), std::nullopt);
    QTRY_VERIFY(panel.StateLabel()->text().contains("Tray: empty"));
    const auto error = logic.RunPreview(0, 1);
    QVERIFY(error.has_value());
    QCOMPARE(QString::fromStdString(*error), QString("No page was found in the feeder."));

    // An endless stack stays endless; taking the paper off empties it.
    tool.simulator->SetPaperOnTray(true);
    QTest::mouseClick(panel.AddTenSheetsButton(), Qt::LeftButton);
    QTRY_VERIFY(panel.StateLabel()->text().contains("Tray: an endless stack"));
    QTest::mouseClick(panel.TakeOffButton(), Qt::LeftButton);
    // Read straight after the click, with no waiting, so taking the paper off empties the tray
    // synchronously.
    QCOMPARE(tool.simulator->SheetsOnTray(), 0);
}

// The tool's windows are modal; the panel must still take the operator's hand.
void VirtualScannerPanelTest::thePanelStaysUsableWhileAModalWindowRuns() {
    SimulatedTool tool;
    CVirtualScannerPanel panel(tool.simulator);
    panel.show();
    QDialog modal;
    modal.setModal(true);
    bool coverOpenedDuringIt = false;
    // The zero-delay timer only fires once exec() below has entered the modal loop, so the inner
    // timer and the click run while the dialog is modal.
    QTimer::singleShot(0, &modal, [&] {
        // Give the panel's timer a tick to follow the modal window, then use the panel.
        QTimer::singleShot(250, &modal, [&] {
            // Through the window system, as a real click arrives: Qt drops it there when a
            // modal window blocks the panel.
            QPushButton* cover = panel.CoverButton();
            const QPoint at = cover->mapTo(&panel, cover->rect().center());
            // The button's centre is mapped into panel coordinates and sent to the panel's native
            // window rather than to the button widget.
            QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, at);
            coverOpenedDuringIt =
                SensorState::IsSet(tool.simulator->SensorState(), SensorState::kCoverOpen);
            // Accepting ends exec() so the test can continue; the flag is read before that.
            modal.accept();
        });
    });
    modal.exec();
    QVERIFY(coverOpenedDuringIt);
    QVERIFY(panel.CoverButton()->isChecked());
}

void VirtualScannerPanelTest::theToolWithThePanelBesideIt() {
    // The operator script puts paper on the tray at time 0, which the panel then reports as an
    // endless stack.
    SimulatedTool tool(R"({"operator": [{"at": 0, "action": "paperOnTray"}]})");
    CCorvidToolDlg window(tool.context);
    window.show();
    CVirtualScannerPanel panel(tool.simulator);
    panel.show();
    // The key is set on the simulator rather than clicked on the panel, so the label has to pick
    // it up from the simulator's state.
    tool.simulator->SetKey(30, true);
    QTRY_VERIFY(panel.StateLabel()->text().contains("Start key: held"));
    QVERIFY(panel.StateLabel()->text().contains("Tray: an endless stack"));
    const QImage left = window.grab().toImage();
    const QImage right = panel.grab().toImage();
    // The tool window on the left, a 12-pixel dark gray gap, then the panel, as tall as the taller
    // of the two; for example 800x600 and 300x400 give 1112x600.
    QImage both(left.width() + 12 + right.width(), std::max(left.height(), right.height()),
                QImage::Format_RGB32);
    both.fill(Qt::darkGray);
    QPainter painter(&both);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width() + 12, 0, right);
    painter.end();
    const QString dir = qEnvironmentVariable("HXD118_SCREENSHOT_DIR");
    // The combined image is only written when the screenshot folder is set; otherwise the test
    // just checks that both windows render side by side.
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(both.save(dir + "/tool_with_virtual_scanner.png"));
    }
}

QTEST_MAIN(VirtualScannerPanelTest)
#include "VirtualScannerPanelTest.moc"
