/*
 * Runs the application's whole start-up through the desktop front ends over two scripted
 * transports, while a ModalOperator answers each modal window in turn and records its class. init
 * builds a fresh temporary folder, paths, profile and application for every test function, and
 * cleanup tears them down, so a key file written by one test affects only that test. The tests
 * check the returned status, the sequence of windows, the user level reached and what the
 * transports recorded.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <fstream>
#include <functional>

#include "Scanner/CScannerCorvid.h"
#include "app/CCorvidToolApp.h"
#include "app/qt/CConfig.h"
#include "app/qt/CPasswordDialog.h"
#include "app/qt/CQtStartupFrontEnds.h"
#include "base/CMemoryProfileStore.h"
#include "commands/Commands.h"
#include "support/ScriptedTransport.h"
#include "support/TestPaths.h"
#include "widgets/ModalOperator.h"
#include "widgets/WidgetTestSupport.h"

namespace {

// Enters a key in a password dialog and confirms it with OK. The key must be hidden both by the
// echo mode and in the displayed text, and each dialog must open with an empty field. A failed
// check returns from this helper early.
void Type(QWidget* window, const QString& key) {
    auto* dialog = qobject_cast<CPasswordDialog*>(window);
    QVERIFY(dialog != nullptr);
    QVERIFY2(dialog->KeyField()->text().isEmpty(), "each dialog starts empty");
    QTest::keyClicks(dialog->KeyField(), key);
    QCOMPARE(dialog->KeyField()->echoMode(), QLineEdit::Password);
    QVERIFY(!dialog->KeyField()->displayText().contains(key));
    QTest::mouseClick(widget_test::ButtonWithText(dialog, "OK"), Qt::LeftButton);
}

// Clicks the button with exactly this caption; if the window has none, the test fails with the
// caption as its message.
void Press(QWidget* window, const QString& caption) {
    QPushButton* button = widget_test::ButtonWithText(window, caption);
    QVERIFY2(button != nullptr, qPrintable(caption));
    QTest::mouseClick(button, Qt::LeftButton);
}

// A 36-byte inquiry reply whose vendor, product and revision text starts at byte 8, where the
// inquiry standard places it. The 8 + 28 characters fill the buffer exactly.
std::vector<Byte> InquiryData() {
    std::vector<Byte> data(36, 0);
    const std::string text = "NORVEL  HXD-118         1.05";
    std::copy(text.begin(), text.end(), data.begin() + 8);
    return data;
}

}  // namespace

// Start-up with the desktop front ends over a scanner that records every command.
class StartupFrontEndsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void passwordIsAskedAgainAfterAWrongKey_data();
    void passwordIsAskedAgainAfterAWrongKey();
    void noDevicesFoundRescansOrEnds_data();
    void noDevicesFoundRescansOrEnds();
    void factoryLevelRunsTheFactoryWindowUntilTheWaitEnds();

private:
    // The temporary stream is flushed and closed at the end of the statement, so the key file is
    // complete before Run().
    void WriteKeyFile(const std::string& key) { std::ofstream(paths_.keyFile) << key << "\n"; }
    // Fresh front ends for each run; the value returned is the application's exit status.
    int Run() {
        CQtStartupFrontEnds frontEnds({});
        return app_->Run(frontEnds);
    }

    std::unique_ptr<TestPaths::ScopedTempDir> folder_;
    CCorvidToolApp::Paths paths_;
    std::unique_ptr<CMemoryProfileStore> profile_;
    // Raw pointers into transports that the scanner inside app_ owns; they are valid only while
    // app_ lives.
    ScriptedTransport* sti_ = nullptr;
    ScriptedTransport* aspi_ = nullptr;
    std::unique_ptr<CCorvidToolApp> app_;
};

void StartupFrontEndsTest::init() {
    folder_ = std::make_unique<TestPaths::ScopedTempDir>();
    paths_ = {};
    paths_.keyFile = folder_->Path() / "hxd118tool.key";
    paths_.toolIni = folder_->Path() / "hxd118tool.ini";
    paths_.installLocalisation = false;
    profile_ = std::make_unique<CMemoryProfileStore>();
    auto stillImage = std::make_unique<ScriptedTransport>();
    auto aspi = std::make_unique<ScriptedTransport>();
    sti_ = stillImage.get();
    // The still-image transport opens under the still-image device name and answers every 36-byte
    // inquiry. The other transport always fails to open, so only the still-image path can reach
    // the scanner.
    sti_->SetNameOnOpen(std::string(CScanner::kStillImageDeviceName));
    sti_->Always(commands::Inquiry(36)).Reply(InquiryData());
    aspi_ = aspi.get();
    aspi_->SetOpenResult(false);
    app_ = std::make_unique<CCorvidToolApp>(
        std::make_unique<CScannerCorvid>(std::move(stillImage), std::move(aspi)), *profile_,
        paths_);
}

// app_, which was given paths inside the folder and owns the transports, is reset before the
// folder is removed.
void StartupFrontEndsTest::cleanup() {
    app_.reset();
    folder_.reset();
}

void StartupFrontEndsTest::passwordIsAskedAgainAfterAWrongKey_data() {
    QTest::addColumn<QString>("secondKey");  // empty: Cancel
    QTest::addColumn<QStringList>("windows");
    QTest::addColumn<int>("level");
    // Cancelling the second dialog leaves the level undecided and ends the run.
    QTest::newRow("then cancel") << QString() << QStringList{"CPasswordDialog", "CPasswordDialog"}
                                 << int(UserLevel::Undecided);
    // The second key is typed in lower case; the row expects service level and the main window,
    // closed by the third step.
    QTest::newRow("then a valid key in lower case")
        << "kestrels" << QStringList{"CPasswordDialog", "CPasswordDialog", "CCorvidToolDlg"}
        << int(UserLevel::Service);
}

void StartupFrontEndsTest::passwordIsAskedAgainAfterAWrongKey() {
    QFETCH(QString, secondKey);
    QFETCH(QStringList, windows);
    QFETCH(int, level);
    widget_test::MessageRecorder messages;
    // No key file exists, so start-up asks for a key. The first key, heron, is refused without a
    // message and the dialog appears again. The lambdas capture secondKey by reference, so person
    // must outlive Run().
    widget_test::ModalOperator person({
        [](QWidget* window) { Type(window, "heron"); },
        [&](QWidget* window) {
            if (secondKey.isEmpty()) {
                Press(window, "Cancel");
            } else {
                Type(window, secondKey);
            }
        },
        [](QWidget* window) { Press(window, "&Close"); },
    });

    QCOMPARE(Run(), 0);
    QCOMPARE(person.seen, windows);
    QVERIFY2(messages.texts.isEmpty(), "a wrong key gives no message");
    QCOMPARE(int(app_->Level()), level);
    // Without a level, start-up must neither open the scanner nor send it anything.
    if (level == int(UserLevel::Undecided)) {
        QCOMPARE(sti_->OpenCount(), 0);
        QVERIFY(sti_->Log().empty());
    }
}

void StartupFrontEndsTest::noDevicesFoundRescansOrEnds_data() {
    QTest::addColumn<bool>("rescan");
    QTest::addColumn<QStringList>("windows");
    QTest::newRow("rescan finds it") << true << QStringList{"CConfig", "CCorvidToolDlg"};
    QTest::newRow("closed") << false << QStringList{"CConfig"};
}

void StartupFrontEndsTest::noDevicesFoundRescansOrEnds() {
    QFETCH(bool, rescan);
    QFETCH(QStringList, windows);
    // With a key file present no password dialog appears, and start-up goes straight to the
    // search, where the still-image transport refuses to open.
    WriteKeyFile("PLOVER");
    sti_->SetOpenResult(false);
    widget_test::ModalOperator person({
        [&](QWidget* window) {
            QCOMPARE(window->windowTitle(), QString("Config"));
            QVERIFY(window->findChild<QLabel*>()->text() == "No Devices Found.");
            if (rescan) {
                sti_->SetOpenResult(true);  // the scanner was plugged in meanwhile
                Press(window, "&Rescan");
            } else {
                // Closing the window instead of pressing a button still ends the run with status
                // 0.
                window->close();
            }
        },
        [](QWidget* window) { Press(window, "&Close"); },
    });

    QCOMPARE(Run(), 0);
    QCOMPARE(person.seen, windows);
    // The search goes to whichever transport was tried last.
    QCOMPARE(sti_->RescanCount() + aspi_->RescanCount(), rescan ? 1 : 0);
    // Only a rescan opens the transport again after the first failed attempt.
    QCOMPARE(sti_->OpenCount() > 1, rescan);
}

// The factory level opens the factory window for the scanner; "7. Close" appends its line to
// the result file on the desktop, and the wait for the next scanner follows; "&End" ends the run.
void StartupFrontEndsTest::factoryLevelRunsTheFactoryWindowUntilTheWaitEnds() {
    WriteKeyFile("warbler");
    // The desktop is the test's own.
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(folder_->Path().string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((folder_->Path() / "config").string()));
    widget_test::ModalOperator person({
        [](QWidget* window) {
            QCOMPARE(window->windowTitle(), QString("Factory Mode"));
            Press(window, "&7. Close");
        },
        [](QWidget* window) { Press(window, "&End"); },
    });
    const int status = Run();
    // The environment is restored before any QCOMPARE, because a failing compare returns from the
    // function and would leave later tests with the redirected home.
    qputenv("HOME", home);
    // A variable that was unset before the test is unset again rather than set to empty.
    if (config.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", config);
    }
    QCOMPARE(status, 0);
    // The factory window shows first; after 7. Close comes the wait window for the next scanner,
    // which &End closes.
    QCOMPARE(person.seen, (QStringList{"CFactoryQAMode", "CFactoryWaitDeviceDlg"}));
    // The result file lands under Desktop in the redirected HOME.
    const auto file = folder_->Path() / "Desktop" / "Factory inspection tool result_HXD118.csv";
    QVERIFY(std::filesystem::exists(file));
    // Closed with result 2: drained and closed like any other use.
    QVERIFY(sti_->OpenCount() >= 1);
}

QTEST_MAIN(StartupFrontEndsTest)
#include "StartupFrontEndsTest.moc"
