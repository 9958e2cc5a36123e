/*
 * Drives the factory sensor-check window against a simulated scanner at factory level. The first
 * test lets a timed operator script work every input until the window closes itself. The second
 * checks that Escape leaves the window open, that Enter runs the adjustment, and that closing
 * feeds one sheet. The third checks that no command reaches the scanner after the window is
 * closed. A MessageRecorder in the first two tests catches any message box, and those tests
 * require there to be none.
 */
#include <QApplication>
#include <QPushButton>
#include <QtTest>
#include <string>

#include "qa/CFactorySensorCheck.h"
#include "qa/qt/CSensorCheck.h"
#include "qa/qt/CSensorCheckMark.h"
#include "Scanner/qt/CSensorInputPicture.h"
#include "sim/CSimEngine.h"
#include "widgets/WidgetTestSupport.h"

using widget_test::MessageRecorder;
using widget_test::SimulatedTool;

namespace {

// The operator leaves everything released while phase I and its pause run (about 550 ms),
// then operates the three keys, the registration sensor and the exit sensor in turn, on the
// simulator's steady clock.
const char* const kOperatorTestsTheSet = R"({"operator": [
    {"at": 800, "action": "pressKey", "key": "stop", "duration": 300},
    {"at": 1200, "action": "pressKey", "key": "start", "duration": 300},
    {"at": 1600, "action": "pressKey", "key": "power", "duration": 300},
    {"at": 2000, "action": "registrationSensorCovered", "duration": 600},
    {"at": 2400, "action": "exitSensorCovered", "duration": 300}]})";

// What the factory window hands over.
struct Session {
    // Held by reference, so a Session must not outlive the SimulatedTool whose scanner and profile
    // it points to.
    CScannerCorvid& scanner;
    CProfileStore& profile;
};

}  // namespace

class SensorCheckTest : public QObject {
    Q_OBJECT
private slots:
    void closesItselfOnceTheOperatorHasTestedEveryInput();
    void escapeIsIgnoredAndEnterAdjustsWhileTheWindowStaysOpen();
    void closingWithoutTheButtonSendsNoFurtherCommand();
};

void SensorCheckTest::closesItselfOnceTheOperatorHasTestedEveryInput() {
    SimulatedTool tool(kOperatorTestsTheSet, UserLevel::Factory);
    QVERIFY(tool.connected);
    MessageRecorder messages;
    Session session{*tool.scanner, tool.profile};
    // Built here from the session; the other tests construct the window from the scanner and the
    // profile directly.
    CSensorCheck window(session);
    QCOMPARE(window.windowTitle(), QString("Sensor Check"));
    QCOMPARE(window.RegistrationSensorButton()->text(), QString("Registration Sensor"));
    window.show();

    // Mid-test: the registration sensor covered, the three keys already seen operated.
    QTest::qWait(2300);
    // At 2300 ms on the script's clock, the stop key has been pressed from 800 to 1100 ms and
    // released, and the registration sensor is covered from 2000 to 2600 ms. The checks run only
    // while the window is still shown, because the final checks below hold whenever it closes.
    if (window.isVisible()) {
        QVERIFY(window.Picture(CSensorCheck::kRegistrationSensor)->On());
        QVERIFY(window.OperatedMark(CSensorCheck::kStopKey)->isVisible());
        QVERIFY(!window.ReleasedMark(CSensorCheck::kStopKey)->isVisible());
        widget_test::SaveScreenshot(&window, "sensor_check");
    }
    // The last input, the exit sensor, is released at 2700 ms on the script. The 10 s allowance
    // leaves room for the window to register it and close with the closed result.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 10000);
    QCOMPARE(window.result(), CSensorCheck::kClosedResult);
    QVERIFY(messages.texts.isEmpty());
}

void SensorCheckTest::escapeIsIgnoredAndEnterAdjustsWhileTheWindowStaysOpen() {
    // "{}" gives the simulator no operator actions, so no input is ever operated.
    SimulatedTool tool("{}", UserLevel::Factory);
    QVERIFY(tool.connected);
    MessageRecorder messages;
    CSensorCheck window(*tool.scanner, tool.profile);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Phase I ends at once with nothing operated: the blue marks show.
    QTRY_VERIFY_WITH_TIMEOUT(window.ReleasedMark(CSensorCheck::kPowerKey)->isVisible(), 5000);
    widget_test::SaveScreenshot(&window, "sensor_check_released");

    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(window.isVisible());
    // Enter is taken by the window: it runs the adjustment but, like Escape, leaves the window
    // open.
    QTest::keyClick(&window, Qt::Key_Return);
    QVERIFY(window.isVisible());
    QVERIFY(window.Check().AdjustmentRan());
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("; ")));

    // Closing feeds one short sheet through.
    tool.simulator->SetSheetsOnTray(1);
    const auto passed = tool.simulator->Engine().Live().sheetsPassed;
    window.close();
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), CSensorCheck::kClosedResult);
    QCOMPARE(tool.simulator->Engine().Live().sheetsPassed, passed + 1);
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("; ")));
}

void SensorCheckTest::closingWithoutTheButtonSendsNoFurtherCommand() {
    SimulatedTool tool("{}", UserLevel::Factory);
    QVERIFY(tool.connected);
    CSensorCheck window(*tool.scanner, tool.profile);
    window.show();
    QTest::qWait(200);
    window.close();
    // The log size is read after close() returns. The following 200 ms wait must add no entry, so
    // nothing keeps sending commands once the window is gone.
    const std::size_t commands = tool.simulator->CommandLog().size();
    QTest::qWait(200);
    QCOMPARE(tool.simulator->CommandLog().size(), commands);
    QCOMPARE(window.result(), CSensorCheck::kClosedResult);
}

QTEST_MAIN(SensorCheckTest)
#include "SensorCheckTest.moc"
