#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <atomic>

#include "base/BuildInfo.h"
#include "app/qt/CAboutDlg.h"
#include "app/qt/CConfig.h"
#include "app/qt/CFactoryWaitDeviceDlg.h"
#include "app/qt/CPasswordDialog.h"
#include "app/qt/CWaitDeviceArrival.h"
#include "app/qt/CWaitDialog.h"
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
};

void WaitWindowsTest::waitDialogRunsTheProcedureAndBlinks() {
    CWaitDialog window("Wait!\nA little more.", true);
    std::atomic<bool> release{false};
    int shown = 0;
    int hidden = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, [&] {
        (window.TextLabel()->text().isEmpty() ? hidden : shown)++;
        if (shown + hidden == 1) widget_test::SaveScreenshot(&window, "wait_dialog");
        if (shown + hidden >= 12) release = true;
    });
    sampler.start(250);
    const int result = window.Run([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return 42;
    });
    QCOMPARE(result, 42);
    QVERIFY(hidden >= 1);
    QVERIFY(shown > hidden);
}

void WaitWindowsTest::waitDialogShowsACommandErrorAndAnswersMinusOne() {
    widget_test::MessageRecorder messages;
    CWaitDialog window("Wait!", false);
    QCOMPARE(window.Run([]() -> int { throw CCmdError("Scanner cover is open."); }), -1);
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY(messages.texts[0].contains("Scanner cover is open."));
    QCOMPARE(messages.captions[0], QString(""));
}

void WaitWindowsTest::deviceArrivalWaitShowsItsTextAndReconnects() {
    SimulatedTool tool(R"({"resetDelayMs": 50})");
    {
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
    QTimer::singleShot(200, [&] {
        widget_test::SaveScreenshot(&window, "factory_wait_device");
        QTest::mouseClick(widget_test::ButtonWithText(&window, "&End"), Qt::LeftButton);
    });
    QCOMPARE(window.Run(), 2);
}

void WaitWindowsTest::startUpDialogs() {
    CPasswordDialog password;
    QCOMPARE(password.KeyField()->echoMode(), QLineEdit::Password);
    password.show();
    QTest::keyClicks(password.KeyField(), "egret");
    widget_test::SaveScreenshot(&password, "password");
    password.accept();
    QCOMPARE(password.Key(), QString("egret"));

    int rescans = 0;
    bool found = false;
    CConfig config([&] {
        ++rescans;
        return found;
    });
    config.show();
    widget_test::SaveScreenshot(&config, "no_devices_found");
    config.RescanNow();
    QVERIFY2(config.isVisible(), "a failed search keeps the window open");
    found = true;
    config.RescanNow();
    QCOMPARE(config.result(), int(QDialog::Accepted));
    QCOMPARE(rescans, 2);

    CAboutDlg about;
    about.show();
    QCOMPARE(about.ProductLine()->text(), QString("HXD-118 Tool Version ") + BuildInfo::kVersion);
    QVERIFY(!about.LegalLine()->text().contains("Copyright"));
    QVERIFY(about.LegalLine()->text().contains("Norvel"));
    widget_test::SaveScreenshot(&about, "about");
}

QTEST_MAIN(WaitWindowsTest)
#include "WaitWindowsTest.moc"
