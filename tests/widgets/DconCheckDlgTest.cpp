/*
 * Exercises the DCON check dialog against a simulated scanner and inspects the simulator's command
 * log. It checks the LED toggle buttons, the key and registration-sensor pictures, and the preview
 * scan at two resolutions. It also checks the error path when no paper is present, and the
 * commands sent when the dialog closes. Each case builds a fresh SimulatedTool, so logs and
 * folders never carry over between cases.
 */
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include "Scanner/qt/CSensorInputPicture.h"
#include "service/qt/CDCONCheckDlg.h"
#include "support/ExternalTool.h"
#include "widgets/WidgetTestSupport.h"

using widget_test::SimulatedTool;

namespace {

// Simulator script that places paper on the tray at time 0; without it a preview fails, as the
// no-paper case shows.
constexpr const char* kPaper = R"({"operator": [{"at": 0, "action": "paperOnTray"}]})";

// The commands of one vendor sub-code in the simulator's log, with byte 0 of their data.
QList<int> VendorData(const SimulatedTool& tool, int subCode) {
    // Data byte 0 of each command whose CDB starts with 0xFF and carries subCode in byte 2, in log
    // order. A command sent without data appears as -1, so it is still counted.
    QList<int> bytes;
    for (const SimLogEntry& entry : tool.simulator->CommandLog()) {
        if (entry.cdb.size() > 2 && entry.cdb[0] == 0xFF && entry.cdb[2] == subCode) {
            bytes << (entry.dataOut.empty() ? -1 : entry.dataOut[0]);
        }
    }
    return bytes;
}

int PendingTextReads(const SimulatedTool& tool) {
    // Counts commands with opcode 0x28 and 0x84 in byte 2. The bool from the test adds as 0 or 1.
    int reads = 0;
    for (const SimLogEntry& entry : tool.simulator->CommandLog()) {
        reads += entry.cdb.size() > 2 && entry.cdb[0] == 0x28 && entry.cdb[2] == 0x84;
    }
    return reads;
}

// Width and height of a bitmap file as ImageMagick reads it.
QString BitmapSize(const std::filesystem::path& file) {
    // Empty result on a nonzero exit, so a missing or unreadable file fails the comparison instead
    // of passing.
    const auto result = ExternalTool::Run("identify", {"-format", "%wx%h", file.string()});
    return result.exitCode == 0 ? QString::fromStdString(result.output).trimmed() : QString();
}

}  // namespace

// QTEST_MAIN runs these private slots as test cases in declaration order.
class DconCheckDlgTest : public QObject {
    Q_OBJECT
private slots:
    void ledButtonsSendTheirPatterns();
    void picturesFollowTheKeysAndTheRegistrationSensor();
    void previewSavesTheSheetAtTheChosenResolutionTwice();
    void failedPreviewShowsTheErrorAndKeepsStartDisabled();
    void closingDrainsThePendingTextsAndDarkensTheLeds();
};

void DconCheckDlgTest::ledButtonsSendTheirPatterns() {
    SimulatedTool tool;
    // Cleared before the dialog exists, so the command the dialog sends on opening is the first
    // one logged.
    tool.simulator->ClearCommandLog();
    CDCONCheckDlg window(tool.context);
    window.show();
    QCOMPARE(VendorData(tool, 0x53), QList<int>{0x00});
    QPushButton* red = window.LedButton(CLED::Colour::Red);
    QPushButton* green = window.LedButton(CLED::Colour::Green);
    // The ampersand makes R the button's keyboard mnemonic.
    QCOMPARE(red->text(), QString("&R"));

    // The buttons are checkable: the second click on red unchecks it, and each click adds LED
    // commands to the log.
    QTest::mouseClick(red, Qt::LeftButton);
    QVERIFY(red->isChecked());
    QTest::mouseClick(red, Qt::LeftButton);
    QVERIFY(!red->isChecked());
    QTest::mouseClick(green, Qt::LeftButton);
    QVERIFY(green->isChecked());
    // Opening; red on (first side still out, then in); red off; green on.
    QCOMPARE(VendorData(tool, 0x53), (QList<int>{0x00, 0x00, 0x40, 0x00, 0x20, 0x20}));
    widget_test::SaveScreenshot(&window, "dcon_check");
}

void DconCheckDlgTest::picturesFollowTheKeysAndTheRegistrationSensor() {
    SimulatedTool tool;
    CDCONCheckDlg window(tool.context);
    window.show();
    const auto on = [&](CDCONCheckDlg::Picture picture) {
        return window.PictureFor(picture)->On();
    };
    // Checked right after show, before any input is set, so the pictures start dark.
    QVERIFY(!on(CDCONCheckDlg::StopKey) && !on(CDCONCheckDlg::RegistrationSensor));

    tool.simulator->SetKey(30, true);
    tool.simulator->SetRegistrationSensorCovered(true);
    // The dialog picks up simulator input changes later, so QTRY_VERIFY polls until both pictures
    // light, per the assertions key 30 lights StartKey.
    QTRY_VERIFY(on(CDCONCheckDlg::StartKey) && on(CDCONCheckDlg::RegistrationSensor));
    QVERIFY(!on(CDCONCheckDlg::StopKey) && !on(CDCONCheckDlg::PowerKey));
    widget_test::SaveScreenshot(&window, "dcon_check_inputs");

    tool.simulator->SetKey(30, false);
    tool.simulator->SetKey(29, true);
    // Releasing 30 and pressing 29 must move the light from StartKey to PowerKey.
    QTRY_VERIFY(on(CDCONCheckDlg::PowerKey) && !on(CDCONCheckDlg::StartKey));
}

void DconCheckDlgTest::previewSavesTheSheetAtTheChosenResolutionTwice() {
    SimulatedTool tool(kPaper);
    // The preview bitmap is written to the acquisition temp folder, so pointing it at the tool's
    // folder lets the test find PreViewFront.bmp.
    tool.scanner->Acquisition().SetTempFolder(tool.Folder());
    const auto preview = tool.Folder() / "PreViewFront.bmp";
    widget_test::MessageRecorder messages;
    CDCONCheckDlg window(tool.context);
    window.show();
    QCOMPARE(window.ResolutionList()->currentText(), QString("100dpi"));
    QCOMPARE(window.ColourList()->currentText(), QString("Color"));
    // Seven resolutions offered; the loop below picks two of them by their text.
    QCOMPARE(window.ResolutionList()->count(), 7);

    struct Run {
        QString resolution, colour, size;
    };
    for (const Run& run :
         {Run{"600dpi", "Gray", "4960x7015"}, Run{"100dpi", "Color", "2480x1169"}}) {
        window.ResolutionList()->setCurrentText(run.resolution);
        window.ColourList()->setCurrentText(run.colour);
        QVERIFY(window.StartButton()->isEnabled());
        QTest::mouseClick(window.StartButton(), Qt::LeftButton);
        // Start stays disabled while the scan runs and is enabled again when it ends; the 60 s
        // timeout allows for the 600 dpi scan.
        QVERIFY(!window.StartButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window.StartButton()->isEnabled(), 60000);
        QCOMPARE(BitmapSize(preview), run.size);
    }
    // Both runs must finish without any message box.
    QVERIFY(messages.texts.isEmpty());
}

void DconCheckDlgTest::failedPreviewShowsTheErrorAndKeepsStartDisabled() {
    SimulatedTool tool;  // no paper on the tray
    tool.scanner->Acquisition().SetTempFolder(tool.Folder());
    widget_test::MessageRecorder messages;
    CDCONCheckDlg window(tool.context);
    window.show();
    QTest::mouseClick(window.StartButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(messages.texts.size(), 1, 30000);
    QVERIFY(!messages.texts.front().isEmpty());
    // The error box has an empty caption and a critical icon.
    QCOMPARE(messages.captions.front(), QString(""));
    QCOMPARE(messages.icons.front(), UiMessages::Icon::Critical);
    // Waits a little so that a late second message or a late re-enable of Start would be seen.
    QTest::qWait(300);
    QVERIFY(!window.StartButton()->isEnabled());
    QCOMPARE(messages.texts.size(), 1);
    // A failed scan leaves no preview file behind.
    QVERIFY(!std::filesystem::exists(tool.Folder() / "PreViewFront.bmp"));
}

void DconCheckDlgTest::closingDrainsThePendingTextsAndDarkensTheLeds() {
    SimulatedTool tool(R"({"pendingTexts": ["JAM 0001", "JAM 0002"]})");
    {
        CDCONCheckDlg window(tool.context);
        window.show();
        QTest::mouseClick(window.LedButton(CLED::Colour::Blue), Qt::LeftButton);
        // Cleared after the blue click, so only the commands of closing are counted.
        tool.simulator->ClearCommandLog();
        QTest::mouseClick(widget_test::ButtonWithText(&window, "&Close"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
    }
    // Two texts and the empty reply; then the LEDs off and the flatbed and pickup stops.
    QCOMPARE(PendingTextReads(tool), 3);
    QCOMPARE(VendorData(tool, 0x53), QList<int>{0x00});
    QCOMPARE(VendorData(tool, 0x5F), QList<int>{0x00});
    QCOMPARE(VendorData(tool, 0x5E), QList<int>{0x00});
    // Closing sends no command with sub-code 0x50.
    QVERIFY(VendorData(tool, 0x50).isEmpty());
}

// Creates the QApplication and runs every slot of DconCheckDlgTest.
QTEST_MAIN(DconCheckDlgTest)
#include "DconCheckDlgTest.moc"
