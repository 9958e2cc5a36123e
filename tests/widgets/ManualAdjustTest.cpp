/*
 * Checks the Manual Adjust window, CScallingControlDialog, and how the main window uses it, all
 * against a simulated scanner. The tests cover its initial lists and field, boot-mode lockout,
 * writing, stepping and resetting the registration value, the zoomable preview and its file, and
 * the registration routine's result. The registration value is held in dots at 600 dpi and shown
 * in the field in millimetres to one decimal, so 18 dots show as 0.8 (18 × 25.4 / 600 = 0.762).
 * Previews go to a tmp folder inside the test's folder, so their removal can be checked.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QtTest>
#include <filesystem>

#include "app/qt/CCorvidToolDlg.h"
#include "service/qt/CPreviewView.h"
#include "service/qt/CRegistOnSpinBox.h"
#include "service/qt/CScallingControlDialog.h"
#include "widgets/ModalOperator.h"
#include "widgets/WidgetTestSupport.h"

using widget_test::MessageRecorder;
using widget_test::SimulatedTool;

namespace {

// Paper on the tray and a chart whose top edge comes 5 lines (300 dpi) late, so that the
// registration routine writes 10 dots.
const char* const kChartOnTray =
    R"({"operator": [{"at": 0, "action": "paperOnTray"}],
        "imaging": {"chart": {"topErrorMm": 0.4233}}})";
// A sheet as white as the backing with nothing printed: no top edge to find.
const char* const kNoEdge =
    R"({"operator": [{"at": 0, "action": "paperOnTray"}],
        "imaging": {"chart": {"sheetWhite": 0.60, "backingRipple": 0.0, "front": []}}})";

// Where a preview scan or the registration routine leaves its front image once UseTestTempFolder
// has pointed the acquisition there.
std::filesystem::path PreviewFileOf(SimulatedTool& tool) {
    return tool.Folder() / "tmp" / "PreViewFront.bmp";
}

// The run's temporary folder inside the test's own.
void UseTestTempFolder(SimulatedTool& tool) {
    // Created first, so the acquisition is given a folder that exists.
    std::filesystem::create_directory(tool.Folder() / "tmp");
    tool.scanner->Acquisition().SetTempFolder(tool.Folder() / "tmp");
}

}  // namespace

class ManualAdjustTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithItsListsAnEmptyPreviewAndTheValueInMillimetres();
    void bootProgramLeavesTheRegistrationAlone();
    void setWritesOrRefusesTheTypedValue_data();
    void setWritesOrRefusesTheTypedValue();
    void upDownStepsTheFieldAndWritesNothing();
    void resetShowsZeroAndWritesIt();
    void scanShowsAZoomableScrollablePreviewWhoseFileGoesWithTheWindow();
    void aFailedRegistrationRoutineLeavesNoPreviewBehind();
    void routineShowsWhatItMeasuredAndWrote();
    void mainWindowOpensTheWindowAndRefreshesAfterIt();
    void mainWindowShowsTheRegistrationResultBelowTheStatusLine();
    void mainWindowClearsTheResultOfAFailedRun();
};

// -18 dots show as -0.8 mm. Resolution and size start at their first entries, 300 dpi and the
// first size. Before any scan the preview has nothing to scroll: both bars span 0 to 0, yet they
// stay visible.
void ManualAdjustTest::opensWithItsListsAnEmptyPreviewAndTheValueInMillimetres() {
    SimulatedTool tool;
    tool.scanner->WriteRegistrationValue(-18);
    CScallingControlDialog window(tool.context);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QString("Manual Adjust"));
    QCOMPARE(window.ResolutionList()->count(), 2);
    QCOMPARE(window.ResolutionList()->itemText(0), QString("300 dpi"));
    QCOMPARE(window.ResolutionList()->itemText(1), QString("600 dpi"));
    QCOMPARE(window.SizeList()->count(), 3);
    QCOMPARE(window.SizeList()->itemText(2), QString("Auto Size"));
    QCOMPARE(window.ResolutionList()->currentIndex(), 0);
    QCOMPARE(window.SizeList()->currentIndex(), 0);
    QCOMPARE(window.ZoomSlider()->minimum(), 0);
    QCOMPARE(window.ZoomSlider()->maximum(), 10);
    for (QScrollBar* bar :
         {window.Preview()->horizontalScrollBar(), window.Preview()->verticalScrollBar()}) {
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 0);
        QVERIFY(bar->isVisible());
    }
    QCOMPARE(window.RegistOn()->Text(), QString("-0.8"));
}

// In boot mode the field shows 0.0 whatever value is stored, 18 here, and every control that reads
// or writes the registration is disabled. Only Scan stays usable, and opening the window raises no
// message.
void ManualAdjustTest::bootProgramLeavesTheRegistrationAlone() {
    MessageRecorder messages;
    SimulatedTool tool;
    tool.scanner->WriteRegistrationValue(18);
    tool.scanner->ChangeBootMode();
    tool.scanner->Identify(0);
    CScallingControlDialog window(tool.context);
    QCOMPARE(window.RegistOn()->Text(), QString("0.0"));
    QVERIFY(!window.SetButton()->isEnabled());
    QVERIFY(!window.ResetButton()->isEnabled());
    QVERIFY(!window.RegistrationButton()->isEnabled());
    QVERIFY(!window.RegistOn()->isEnabled());
    QVERIFY(window.ScanButton()->isEnabled());
    QCOMPARE(messages.texts, QStringList{});
}

// Each row gives the typed text, the single message expected and the stored value after Set.
// Refused input leaves the starting value 5 in place; 0.8 stores 18 and -0.8 stores -18, the
// values that show again as 0.8 and -0.8.
void ManualAdjustTest::setWritesOrRefusesTheTypedValue_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("value");
    const QString refused = "Please set adjusted value between -0.8 to 0.8. ";
    QTest::newRow("0.805 rounds to 0.81") << "0.805" << refused << 5;
    QTest::newRow("0.8") << "0.8"
                         << "Success" << 18;
    QTest::newRow("-0.8 becomes -0.79") << "-0.8"
                                        << "Success" << -18;
    QTest::newRow("no number") << "x" << refused << 5;
}

// Set writes only when the typed text is a number within -0.8 to 0.8 mm, and each click raises
// exactly one message either way.
void ManualAdjustTest::setWritesOrRefusesTheTypedValue() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(int, value);
    MessageRecorder messages;
    SimulatedTool tool;
    tool.scanner->WriteRegistrationValue(5);
    CScallingControlDialog window(tool.context);
    window.RegistOn()->SetText(typed);
    QTest::mouseClick(window.SetButton(), Qt::LeftButton);
    QCOMPARE(messages.texts, QStringList{message});
    QCOMPARE(int(tool.scanner->ReadRegistrationValue()), value);
}

// Up and Down step the field by 0.1 mm, from 0.8 to 0.9 and then down to 0.7, without touching the
// scanner.
void ManualAdjustTest::upDownStepsTheFieldAndWritesNothing() {
    SimulatedTool tool;
    tool.scanner->WriteRegistrationValue(18);
    CScallingControlDialog window(tool.context);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.RegistOn()->setFocus();
    QTest::keyClick(window.RegistOn(), Qt::Key_Up);
    QCOMPARE(window.RegistOn()->Text(), QString("0.9"));
    QTest::keyClick(window.RegistOn(), Qt::Key_Down);
    QTest::keyClick(window.RegistOn(), Qt::Key_Down);
    QCOMPARE(window.RegistOn()->Text(), QString("0.7"));
    // Far outside the +-4 mm the default limit allows: back to its end in one step.
    window.RegistOn()->SetText("-12");
    QTest::keyClick(window.RegistOn(), Qt::Key_Down);
    QCOMPARE(window.RegistOn()->Text(), QString("-4.0"));
    // Stepping never writes: the stored value is still the 18 set at the start.
    QCOMPARE(int(tool.scanner->ReadRegistrationValue()), 18);
}

// Unlike the arrow keys, Reset both shows 0.0 and writes 0, with one "Success" message.
void ManualAdjustTest::resetShowsZeroAndWritesIt() {
    MessageRecorder messages;
    SimulatedTool tool;
    tool.scanner->WriteRegistrationValue(12);
    CScallingControlDialog window(tool.context);
    QTest::mouseClick(window.ResetButton(), Qt::LeftButton);
    QCOMPARE(window.RegistOn()->Text(), QString("0.0"));
    QCOMPARE(messages.texts, QStringList{"Success"});
    QCOMPARE(int(tool.scanner->ReadRegistrationValue()), 0);
}

void ManualAdjustTest::scanShowsAZoomableScrollablePreviewWhoseFileGoesWithTheWindow() {
    MessageRecorder messages;
    SimulatedTool tool(kChartOnTray);
    UseTestTempFolder(tool);
    CScallingControlDialog window(tool.context);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.ScanButton(), Qt::LeftButton);
    QCOMPARE(messages.texts, QStringList{});
    QVERIFY(std::filesystem::exists(PreviewFileOf(tool)));
    const QImage& shown = window.Preview()->Image();
    // 2480 × 3507 pixels is an A4 sheet at 300 dpi, the resolution the list starts on.
    QCOMPARE(shown.size(), QSize(2480, 3507));
    // The whole sheet is in view: nothing to scroll.
    QCOMPARE(window.Preview()->verticalScrollBar()->maximum(), 0);
    widget_test::SaveScreenshot(&window, "ManualAdjust");

    // At slider value 10 the preview is drawn at scale 1.0. The vertical range is then the image
    // height less the viewport height, and a page step is a tenth of that range.
    window.ZoomSlider()->setValue(10);
    QCOMPARE(window.Preview()->Scale(), 1.0);
    QScrollBar* vertical = window.Preview()->verticalScrollBar();
    QCOMPARE(vertical->maximum(), 3507 - window.Preview()->viewport()->height());
    QCOMPARE(vertical->pageStep(), vertical->maximum() / 10);
    // With the view scrolled to the middle, zooming to 5 must keep it at the middle of the new
    // range, within 1 for rounding.
    vertical->setValue(vertical->maximum() / 2);
    window.ZoomSlider()->setValue(5);
    QVERIFY(vertical->maximum() > 0);
    QVERIFY(std::abs(vertical->value() - vertical->maximum() / 2) <= 1);
    widget_test::SaveScreenshot(&window, "ManualAdjustZoomed");

    // Closing the window must delete the preview file.
    window.close();
    QVERIFY2(!std::filesystem::exists(PreviewFileOf(tool)), "the preview outlived its window");
}

// A blank sheet gives no top edge, so the run raises one critical box with an empty caption,
// leaves the result label empty and keeps the stored 7. The preview file exists while the window
// lives and is gone once the window is destroyed at the end of the scope, without Close being
// pressed.
void ManualAdjustTest::aFailedRegistrationRoutineLeavesNoPreviewBehind() {
    MessageRecorder messages;
    SimulatedTool tool(kNoEdge);
    UseTestTempFolder(tool);
    tool.scanner->WriteRegistrationValue(7);
    {
        CScallingControlDialog window(tool.context);
        QTest::mouseClick(window.RegistrationButton(), Qt::LeftButton);
        QCOMPARE(messages.texts.size(), 1);
        QCOMPARE(messages.icons.front(), UiMessages::Icon::Critical);
        QCOMPARE(messages.captions.front(), QString(""));
        QVERIFY(messages.texts.front().contains("top edge was not found"));
        QVERIFY(std::filesystem::exists(PreviewFileOf(tool)));
        QCOMPARE(window.ResultLabel()->text(), QString());
        // Destroyed without its Close button.
    }
    QVERIFY(!std::filesystem::exists(PreviewFileOf(tool)));
    QCOMPARE(int(tool.scanner->ReadRegistrationValue()), 7);
}

// With the chart 5 lines late, the routine writes about 10 dots. It reports that value in the
// result label and puts it in the field in millimetres, e.g. 10 × 254 / 6000 = 0.42, shown as 0.4.
void ManualAdjustTest::routineShowsWhatItMeasuredAndWrote() {
    MessageRecorder messages;
    SimulatedTool tool(kChartOnTray);
    UseTestTempFolder(tool);
    CScallingControlDialog window(tool.context);
    QTest::mouseClick(window.RegistrationButton(), Qt::LeftButton);
    QCOMPARE(messages.texts, QStringList{});
    const int value = tool.scanner->ReadRegistrationValue();
    QVERIFY(std::abs(value - 10) <= 2);
    QVERIFY2(window.ResultLabel()->text().contains(QString("registration value %1 ").arg(value)),
             qPrintable(window.ResultLabel()->text()));
    QCOMPARE(window.RegistOn()->Text(), QString::number(value * 254.0 / 6000, 'f', 1));
    // The routine scans the whole length of the sheet, past its trailing edge.
    QCOMPARE(window.Preview()->Image().width(), 2480);
    QVERIFY(window.Preview()->Image().height() >= 3507);
    // The view shows the routine's picture: the edge it found is the one red line across the
    // sheet, on the line the value came from (the value is 2 x edge - 24 dots).
    const QImage& shown = window.Preview()->Image();
    // Scans the middle column for pure red pixels. Exactly one row may be red, row (value + 24) /
    // 2, e.g. row 17 for a value of 10.
    QList<int> red;
    for (int y = 0; y < shown.height(); ++y) {
        if (shown.pixel(shown.width() / 2, y) == qRgb(255, 0, 0)) {
            red << y;
        }
    }
    QCOMPARE(red, QList<int>{(value + 24) / 2});
    // Shown only now, for the screenshot; the checks above ran on a window that was never shown.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    widget_test::SaveScreenshot(&window, "ManualAdjustRegistrationPicture");
}

// The operator sets the count to 1300 while the modal window is open. Once it closes, the main
// window shows 1300, so it refreshed after the window returned.
void ManualAdjustTest::mainWindowOpensTheWindowAndRefreshesAfterIt() {
    SimulatedTool tool(R"({"serial": "SIM00042", "counters": {"4": 1200}})");
    CCorvidToolDlg main(tool.context);
    main.show();
    QCOMPARE(main.TotalCountField()->text(), QString("1200"));
    widget_test::ModalOperator manual({[&](QWidget* window) {
        // The scanner counted on while the window was open.
        tool.scanner->SetTotalCount(1300);
        window->close();
    }});
    QTest::mouseClick(main.ButtonFor(CCorvidToolDlg::Button::ManualAdjust), Qt::LeftButton);
    QCOMPARE(manual.seen, QStringList{"CScallingControlDialog"});
    QCOMPARE(main.TotalCountField()->text(), QString("1300"));
}

// The result appears in its own label under the status line, and the status line keeps its text.
// For a value of 10 the edge is 34 lines, 34 × 25.4 / 600 = 1.44 mm, and the value itself is 10 ×
// 25.4 / 600 = 0.42 mm.
void ManualAdjustTest::mainWindowShowsTheRegistrationResultBelowTheStatusLine() {
    MessageRecorder messages;
    SimulatedTool tool(R"({"serial": "SIM00042",
        "operator": [{"at": 0, "action": "paperOnTray"}],
        "imaging": {"chart": {"topErrorMm": 0.4233}}})");
    UseTestTempFolder(tool);
    CCorvidToolDlg window(tool.context);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString statusLine = window.StatusLine()->text();
    // Hidden until a run has produced a result.
    QVERIFY(!window.RegistrationResult()->isVisible());
    QTest::mouseClick(window.ButtonFor(CCorvidToolDlg::Button::RegistrationAdjustment),
                      Qt::LeftButton);
    QCOMPARE(messages.texts, QStringList{});
    const int value = tool.scanner->ReadRegistrationValue();
    QVERIFY(std::abs(value - 10) <= 2);
    // Held back by the starting value of -24 dots, the edge lies 24 lines past the value.
    const int edge = value + 24;
    const QString result = window.RegistrationResult()->text();
    QVERIFY(window.RegistrationResult()->isVisible());
    QVERIFY2(result.contains(QString("top edge at %1 lines (600 dpi), %2 mm")
                                 .arg(edge)
                                 .arg(edge * 25.4 / 600, 0, 'f', 2)),
             qPrintable(result));
    QVERIFY2(result.contains(QString("registration value %1 (%2 mm) written")
                                 .arg(value)
                                 .arg(value * 25.4 / 600, 0, 'f', 2)),
             qPrintable(result));
    QCOMPARE(window.StatusLine()->text(), statusLine);
    QVERIFY(statusLine.contains("Serial No : SIM00042"));
    widget_test::SaveScreenshot(&window, "MainWindowRegistrationResult");
}

// A second run without paper raises one message and must both hide and empty the label that the
// first run filled.
void ManualAdjustTest::mainWindowClearsTheResultOfAFailedRun() {
    MessageRecorder messages;
    SimulatedTool tool(kChartOnTray);
    UseTestTempFolder(tool);
    CCorvidToolDlg window(tool.context);
    window.show();
    QTest::mouseClick(window.ButtonFor(CCorvidToolDlg::Button::RegistrationAdjustment),
                      Qt::LeftButton);
    QVERIFY(window.RegistrationResult()->isVisible());
    // The next run finds no paper: the earlier result must not stay on show.
    tool.simulator->SetPaperOnTray(false);
    QTest::mouseClick(window.ButtonFor(CCorvidToolDlg::Button::RegistrationAdjustment),
                      Qt::LeftButton);
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY(!window.RegistrationResult()->isVisible());
    QCOMPARE(window.RegistrationResult()->text(), QString());
}

// Builds main for this test class, as in the main window's test; the .moc include serves the
// Q_OBJECT class declared here.
QTEST_MAIN(ManualAdjustTest)
#include "ManualAdjustTest.moc"
