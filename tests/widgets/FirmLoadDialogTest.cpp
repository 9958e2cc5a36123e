// The Firm Load window on the offscreen platform, over the simulated scanner.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>

#include "WidgetTestSupport.h"
#include "app/qt/CCorvidToolDlg.h"
#include "base/CMemoryProfileStore.h"
#include "firmware/FirmwareRig.h"
#include "firmware/qt/CFirmLoadDialog.h"

namespace {

struct Shown {
    QString text;
    QString caption;
};

QString Path(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

class FirmLoadDialogTest : public QObject {
    Q_OBJECT

private:
    // A window over the rig's scanner that takes the given file and records its messages.
    std::unique_ptr<CFirmLoadDialog> Make(firmware_test::FirmwareRig& rig, UserLevel level,
                                          const QString& file) {
        // Each test gets its own window over the rig's scanner, and all windows in a test share
        // the test's in-memory profile. The window therefore reads and writes the same "Firm Load"
        // keys the checks look at.
        auto dialog = std::make_unique<CFirmLoadDialog>(rig.Scanner(), profile_, level);
        dialog->SetClock(rig.Clock());
        // The file chooser is replaced by a lambda. It records in offered_ the path the window
        // proposes and returns the given file. An empty file acts as a cancelled choice, as the
        // "cancelled" row of closesAtOnceWithoutTouchingTheScanner shows.
        dialog->SetFileChooser([this, file](QWidget*, const QString& initial) {
            offered_ = initial;
            return file;
        });
        // Messages are recorded in shown_ in the order they arrive and are not put on screen. A
        // test can then check how many there were and their exact text and caption without a modal
        // box stopping it.
        dialog->SetMessageSink([this](QWidget*, const QString& text, const QString& caption) {
            shown_.push_back({text, caption});
        });
        return dialog;
    }

    // Finds a child widget by object name. A missing name calls qFatal, which aborts the whole run
    // instead of failing one check, so renaming an objectName in the window breaks every test here
    // that looks it up.
    template <typename T>
    static T* Child(CFirmLoadDialog& dialog, const char* name) {
        T* child = dialog.findChild<T*>(name);
        if (child == nullptr) qFatal("no child %s", name);
        return child;
    }

    // Kept across the two windows of one test: the second window of loadsThreeBlocksCountingBytes
    // sees the LastFile the first one saved.
    CMemoryProfileStore profile_;
    std::vector<Shown> shown_;
    QString offered_;

private slots:
    // QtTest runs this before each test function and before each data row, so no profile value,
    // message or offered path carries over.
    void init() {
        profile_ = CMemoryProfileStore();
        shown_.clear();
        offered_.clear();
    }

    void loadsThreeBlocksCountingBytes() {
        firmware_test::FirmwareRig rig;
        const auto file = rig.Folder() / "three.mot";
        // The image is 3 * 0x10000 - 16 = 196592 bytes. The checks below still expect 196608 = 3 *
        // 0x10000, so the counts and bars must run over three whole blocks and not over the
        // image's own length.
        firmware_test::MakeSRecordFile(file, {firmware_test::SimFirmware(3 * 0x10000 - 16, 5)}, 4,
                                       32);
        // Set beforehand so the Auto Reset box comes up checked; the last checks show the value is
        // written back unchanged.
        profile_.SetInt("Firm Load", "AutoReset", 1);
        auto dialog = Make(rig, UserLevel::Administrator, Path(file));
        bool resetAsked = false;
        // Stands in for the real reset. It only records that the reset was asked for, and takes
        // the picture while the final counts are still shown.
        dialog->SetAutoReset([&](CScanner&) {
            // The window is still up with its final figures: keep a picture of it.
            resetAsked = true;
            // Falls back to the system temp folder when HXD118_SCREENSHOT_DIR is unset; mkpath
            // makes the folder if needed.
            const QString folder = qEnvironmentVariable("HXD118_SCREENSHOT_DIR", QDir::tempPath());
            QDir().mkpath(folder);
            QVERIFY(dialog->grab().save(folder + "/firm_load_dialog.png"));
        });
        // Begin returns true once a file is accepted. The window then runs the load itself and
        // hides when writing and comparing end, which QTRY waits up to 60 s for.
        QVERIFY(dialog->Begin());
        dialog->show();
        QVERIFY(Child<QCheckBox>(*dialog, "autoReset")->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 60000);

        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // front() is only read when the list is not empty, so a passing check never touches an
        // empty vector.
        QVERIFY2(shown_.empty(), shown_.empty() ? "" : qPrintable(shown_.front().text));
        QCOMPARE(Child<QLabel>(*dialog, "loadingCount")->text(), QString("196608 / 196608"));
        QCOMPARE(Child<QLabel>(*dialog, "compareCount")->text(), QString("196608 / 196608"));
        for (const char* name : {"loadingBar", "compareBar"}) {
            auto* bar = Child<QProgressBar>(*dialog, name);
            QCOMPARE(bar->maximum(), 196608);
            QCOMPARE(bar->value(), 196608);
        }
        QCOMPARE(Child<QLabel>(*dialog, "loadingStatus")->text(), QString("Write data completed."));
        QCOMPARE(Child<QLabel>(*dialog, "compareStatus")->text(),
                 QString("Compare data completed."));
        QVERIFY(resetAsked);
        QCOMPARE(QString::fromStdString(profile_.GetString("Firm Load", "LastFile", "")),
                 Path(file));
        QCOMPARE(profile_.GetInt("Firm Load", "AutoReset", -1), 1);

        // The next window offers the same file again.
        auto again = Make(rig, UserLevel::Administrator, QString());
        again->Begin();
        QCOMPARE(offered_, Path(file));
    }

    // Four user levels, and only Administrator expects the Auto Reset box to be shown and enabled.
    void autoResetOnlyAtTheAdministratorLevel_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("shown");
        QTest::newRow("service") << int(UserLevel::Service) << false;
        QTest::newRow("no key") << int(UserLevel::NoKey) << false;
        QTest::newRow("sensor monitor") << int(UserLevel::SensorMonitor) << false;
        QTest::newRow("administrator") << int(UserLevel::Administrator) << true;
    }

    void autoResetOnlyAtTheAdministratorLevel() {
        QFETCH(int, level);
        QFETCH(bool, shown);
        firmware_test::FirmwareRig rig;
        auto dialog = Make(rig, static_cast<UserLevel>(level), QString());
        auto* box = Child<QCheckBox>(*dialog, "autoReset");
        // isVisibleTo is measured against the dialog, which is never shown here; plain isVisible
        // would be false at every level.
        QCOMPARE(box->isVisibleTo(dialog.get()), shown);
        QCOMPARE(box->isEnabled(), shown);
        QCOMPARE(box->text(), QString("&Auto Reset"));
    }

    // Cancelled (empty file) ends Accepted with no message. A missing path ends Rejected with
    // exactly one message naming it; either way Begin returns false.
    void closesAtOnceWithoutTouchingTheScanner_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << QString() << int(QDialog::Accepted) << QString();
        QTest::newRow("missing") << QString("/nonexistent/firm.mot") << int(QDialog::Rejected)
                                 << QString(
                                        "/nonexistent/firm.mot is not available, cause "
                                        "garbled full path to file.");
    }

    void closesAtOnceWithoutTouchingTheScanner() {
        QFETCH(QString, file);
        QFETCH(int, result);
        QFETCH(QString, message);
        firmware_test::FirmwareRig rig;
        // Cleared so that any command the window sends during Begin shows up in the log checked
        // below.
        rig.Sim().ClearCommandLog();
        auto dialog = Make(rig, UserLevel::Service, file);
        QVERIFY(!dialog->Begin());
        QCOMPARE(dialog->result(), result);
        QVERIFY(rig.Sim().CommandLog().empty());
        if (message.isEmpty()) {
            QVERIFY(shown_.empty());
        } else {
            QCOMPARE(int(shown_.size()), 1);
            QCOMPARE(shown_.front().text, message);
        }
    }

    void badFileShowsWhereAndCloses() {
        firmware_test::FirmwareRig rig;
        const auto file = rig.Folder() / "cut.mot";
        firmware_test::MakeSRecordFile(file, {firmware_test::SimFirmware(0x4000, 6)}, 4, 32);
        const std::string text = firmware_test::ReadText(file);
        // Keeping only the first half of the text cuts the S-record file partway. The window must
        // refuse it and report the file name and a line, with no caption.
        firmware_test::WriteText(file, text.substr(0, text.size() / 2));
        rig.Sim().ClearCommandLog();
        auto dialog = Make(rig, UserLevel::Service, Path(file));
        QVERIFY(!dialog->Begin());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(int(shown_.size()), 1);
        QVERIFY2(shown_.front().text.startsWith("cut.mot, line "), qPrintable(shown_.front().text));
        QVERIFY(rig.Sim().CommandLog().empty());
        QVERIFY(shown_.front().caption.isEmpty());
        QVERIFY(!rig.Scanner().IsBootMode());  // the file was refused before the boot switch
    }

    void mainWindowOpensItWithTheMotFileDialog() {
        widget_test::MessageRecorder messages;
        widget_test::SimulatedTool tool("{}", UserLevel::Administrator);
        QVERIFY(tool.connected);
        CCorvidToolDlg window(tool.context);
        QStringList filters;
        QString suffix;
        QTimer watcher;
        // mouseClick opens the real file dialog modally and does not return until it closes. The
        // 20 ms timer keeps firing inside that modal loop, reads the dialog's filters and suffix,
        // then rejects it.
        connect(&watcher, &QTimer::timeout, [&] {
            if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                filters = files->nameFilters();
                suffix = files->defaultSuffix();
                files->reject();
            }
        });
        watcher.start(20);
        QTest::mouseClick(window.ButtonFor(CCorvidToolDlg::Button::FirmLoad), Qt::LeftButton);
        watcher.stop();
        QCOMPARE(suffix, QString("MOT"));
        // The filter strings are those QFileDialog reports back, each label followed by its
        // patterns in parentheses.
        QCOMPARE(filters, (QStringList{"MOT File(*.MOT) (*.mot *.MOT)", "All Files(*.*) (*)"}));
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("; ")));
        QVERIFY(!tool.scanner->IsBootMode());  // cancelled: nothing sent
    }

    // A good load at the service level leaves the scanner in its boot program: the window
    // must say so and how to leave it, and closing the main window afterwards must not put
    // the cleared settings of the boot program over the user's scan defaults.
    void mainWindowSaysHowToLeaveTheBootProgramAndKeepsTheScanDefaults() {
        widget_test::MessageRecorder messages;
        widget_test::SimulatedTool tool(R"({"resetDelayMs": 50})", UserLevel::Service);
        QVERIFY(tool.connected);
        // The profile values are loaded into the scanner's settings and Identify is run.
        // xResolution 300 then shows the values reached the scanner before the load.
        tool.profile.SetInt("Scanner", "XResolution", 300);
        tool.profile.SetInt("Scanner", "Window Width Default", 2550);
        tool.scanner->ProfileSettings().Load(tool.profile);
        tool.scanner->Identify(0);
        QCOMPARE(int(tool.scanner->xResolution), 300);
        const auto file = tool.Folder() / "good.mot";
        firmware_test::MakeSRecordFile(file, {firmware_test::SimFirmware(0x8000, 7)}, 4, 32);

        CCorvidToolDlg window(tool.context);
        window.show();
        QVERIFY(!window.BootProgramNote()->isVisible());
        QTimer chooser;
        // Handles whichever modal is on top: first the file dialog, then the message box the
        // window shows after a good load. Accepting the box lets mouseClick return.
        connect(&chooser, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* files = qobject_cast<QFileDialog*>(modal)) {
                // Typed as a whole path, as a person would: the dialog lists its folder in
                // the background, so a selection made through the list may not hold yet.
                if (auto* name = files->findChild<QLineEdit*>("fileNameEdit")) {
                    name->setText(Path(file));
                    // Called through the meta-object system by slot name.
                    QMetaObject::invokeMethod(files, "accept");
                }
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box->accept();
            }
        });
        chooser.start(20);
        QTest::mouseClick(window.ButtonFor(CCorvidToolDlg::Button::FirmLoad), Qt::LeftButton);
        chooser.stop();

        QVERIFY(tool.scanner->IsBootMode());
        QCOMPARE(messages.texts,
                 QStringList{"The firmware was written and checked. The scanner stays in its "
                             "boot program until it is reset: close this tool and run: "
                             "hxd118ctl --device sim reset"});
        QVERIFY(window.BootProgramNote()->isVisible());
        QVERIFY2(window.BootProgramNote()->text().contains("hxd118ctl --device sim reset"),
                 qPrintable(window.BootProgramNote()->text()));
        widget_test::SaveScreenshot(&window, "main_window_boot_program");

        // Closing writes settings back to the profile. The values from before the load must
        // survive, and no YResolution from the boot program may be added.
        window.CloseWindow();
        QCOMPARE(tool.profile.GetInt("Scanner", "XResolution", -1), 300);
        QCOMPARE(tool.profile.GetInt("Scanner", "Window Width Default", -1), 2550);
        QVERIFY(!tool.profile.Contains("Scanner", "YResolution"));
    }
};

QTEST_MAIN(FirmLoadDialogTest)
#include "FirmLoadDialogTest.moc"
