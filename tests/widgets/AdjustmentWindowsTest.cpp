/*
 * Drives the scanner tool's adjustment and service windows against a simulated scanner, the way a
 * person would. Each test builds a SimulatedTool from a JSON unit description and a user level,
 * and it opens a window on its scanner or context. QTest then clicks, types and picks list rows,
 * and the test checks what reached the scanner, the files written and the texts the
 * MessageRecorder collected. Modal windows are driven from inside their own event loop, by a
 * polling timer or a ModalOperator, and some states are saved as screenshots.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "Scanner/adjust/CRegistrationData.h"
#include "Scanner/adjust/CSensorAdjustment.h"
#include "app/qt/CCorvidToolDlg.h"
#include "base/CToolContext.h"
#include "device/CCmdError.h"
#include "service/qt/CAdjustmentDlg.h"
#include "service/qt/CBriskoSettingDlg.h"
#include "service/qt/CImprinterResistDlg.h"
#include "service/qt/CRegistDataDlg.h"
#include "service/qt/CScanningDlg.h"
#include "support/ExternalTool.h"
#include "widgets/ModalOperator.h"
#include "widgets/WidgetTestSupport.h"

using widget_test::MessageRecorder;
using widget_test::SimulatedTool;

namespace {

// A unit drawn from a seed, paper on the tray for every feed, counted sheets.
std::string UnitOnTray(int seed, const std::string& extra = "") {
    // The %2 slot receives the extra members with a leading ", ", so they join the same top-level
    // object after "operator". For example, seed 3 with an "imaging" member gives {"unitSeed": 3,
    // ..., "operator": [...], "imaging": {...}}. An empty extra leaves the object closing right
    // after the operator list.
    return QString(R"({"unitSeed": %1, "counters": {"4": 1200},
                       "operator": [{"at": 0, "action": "paperOnTray"}]%2})")
        .arg(seed)
        .arg(extra.empty() ? "" : ", " + QString::fromStdString(extra))
        .toStdString();
}

// Runs the adjustment window modally; once its work has ended and it holds its results, the
// screenshot is taken and the window closed as a person would.
int RunHolding(CAdjustmentDlg& window, const QString& screenshot) {
    // Holding keeps the window open once its work has ended, so the results can still be
    // photographed; without it the window closes by itself.
    window.SetHoldResults(true);
    // The timer must be started before Run, because Run blocks in the window's own loop and only
    // that loop fires the timer.
    QTimer look;
    // The window being visible with its close button enabled is taken as the sign that the work
    // has ended.
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (window.isVisible() && window.CloseButton()->isEnabled()) {
            // Stopped before the screenshot and click, so both happen exactly once even if the
            // click's handling lets the timer fire again.
            look.stop();
            widget_test::SaveScreenshot(&window, screenshot);
            // The click closes the window, which ends Run and returns its result code to the
            // caller.
            QTest::mouseClick(window.CloseButton(), Qt::LeftButton);
        }
    });
    // Polls every 20 ms.
    look.start(20);
    return window.Run();
}

// Runs what the engineering window asks for in an adjustment window that closes by itself.
int RunClosing(CScannerCorvid& scanner, const CAdjustmentLogic::Flags& flags,
               const CAdjustmentLogic::Callback& callback) {
    // A set callback wins: the flags are used only when the callback is empty.
    auto window = callback ? std::make_unique<CAdjustmentDlg>(scanner, callback)
                           : std::make_unique<CAdjustmentDlg>(scanner, flags);
    return window->Run();
}

}  // namespace

// QtTest runs each private slot as one test, in the order declared.
class AdjustmentWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void adjustmentWindowRunsItsSequenceAndShowsWhatItWrote();
    void adjustmentWindowEndsWithTwoAfterAPlantedFailure();
    void briskoCopiesItsChoicesAndRefusesADuplexTestScan();
    void briskoTestScanDumpsIntoTheChosenFile();
    void briskoSecondTestScanChecksItsListsAndPassesItsChoices();
    void scanWindowSavesWhatItScanned();
    void imprinterWindowShowsAndSetsMillimetres();
    void registrationDataWindowShowsTheScannersValues();
    void administratorSeesTheEngineeringButtonsAndRunsThem();
    void f1AtTheFactoryLevelClearsTheCountersInTheAdjustmentWindow();
};

// Flags pick the steps: registration, then clearing the counters. Sheet 2 is expected to appear as
// "No.2" at the head of the text field.
void AdjustmentWindowsTest::adjustmentWindowRunsItsSequenceAndShowsWhatItWrote() {
    MessageRecorder messages;
    SimulatedTool tool(UnitOnTray(7));
    QVERIFY(tool.connected);
    tool.scanner->Acquisition().SetTempFolder(tool.Folder());
    CAdjustmentLogic::Flags flags;
    flags.registration = true;
    flags.clearCounters = true;
    CAdjustmentDlg window(*tool.scanner, flags);
    window.SetSheetNumber(2);
    // A result of 1 is the finished run here, against 2 after the planted failure below.
    QCOMPARE(RunHolding(window, "adjustment_window_results"), 1);
    QCOMPARE(messages.texts, QStringList{});

    // The field keeps the sheet number; the log keeps what each position measured and what
    // went to the scanner.
    QVERIFY2(window.TextField()->text().startsWith("No.2\n\n"),
             qPrintable(window.TextField()->text()));
    // Reads back what the run wrote, so the log check compares the same numbers. The "on" value is
    // kept negated and printed negated again.
    const CRegistrationData::Three written = CRegistrationData(*tool.scanner).ReadThree();
    const QString log = window.LogView()->toPlainText();
    const QString centre = QString("Center: top ");
    QVERIFY2(log.contains(centre), qPrintable(log));
    QVERIFY2(log.contains(QString("on %1, off %2, FB offset")
                              .arg(-written.centre.onNegated)
                              .arg(written.centre.off)),
             qPrintable(log));
    QVERIFY(log.contains(" mm)"));
    // Clearing the counters takes the unit's 1200 sheets down to 0.
    QCOMPARE(tool.Page().TotalCount(), 0u);

    // Without holding, it closes by itself when the work has ended.
    CAdjustmentLogic::Flags clear;
    // A second run without SetHoldResults: Run still returns 1, and the window has hidden itself
    // when Run returns.
    clear.clearCounters = true;
    CAdjustmentDlg closing(*tool.scanner, clear);
    QCOMPARE(closing.Run(), 1);
    QVERIFY(!closing.isVisible());
}

void AdjustmentWindowsTest::adjustmentWindowEndsWithTwoAfterAPlantedFailure() {
    MessageRecorder messages;
    // The back blue LED at factor 0 makes the connect check fail. The run must then end with 2 and
    // never reach clearing the counters.
    SimulatedTool tool(UnitOnTray(
        3,
        R"("imaging": {"defects": {"leds": [{"side": "back", "colour": "blue", "factor": 0}]}})"));
    CAdjustmentLogic::Flags flags;
    flags.connectCheck = true;
    flags.clearCounters = true;
    CAdjustmentDlg window(*tool.scanner, flags);
    window.SetSheetNumber(1);
    QCOMPARE(RunHolding(window, "adjustment_window_failed"), 2);

    // The level in its own box, then the error in a box without caption.
    QCOMPARE(messages.texts.size(), 2);
    // The measured level comes first with its own caption; the command error's text follows with
    // no caption and a critical icon.
    QVERIFY2(messages.texts[0].startsWith("BACK MIN : "), qPrintable(messages.texts[0]));
    QCOMPARE(messages.captions[0], QString("Sensor Light Error"));
    QCOMPARE(messages.texts[1],
             QString::fromStdString(CCmdError(CSensorAdjustment::kBackConnectError).Text()));
    QCOMPARE(messages.captions[1], QString(""));
    QCOMPARE(messages.icons[1], UiMessages::Icon::Critical);
    QVERIFY(window.Texts().contains("Check Sensor Connected..."));
    QVERIFY(window.LogView()->toPlainText().contains("Back sensor level "));
    // The counters were not cleared after the failure.
    QCOMPARE(tool.Page().TotalCount(), 1200u);
}

void AdjustmentWindowsTest::briskoCopiesItsChoicesAndRefusesADuplexTestScan() {
    MessageRecorder messages;
    SimulatedTool tool(UnitOnTray(5), UserLevel::Administrator);
    // Presetting 600 makes the resolution list open on "600"; row 2 of that list is then "300".
    tool.scanner->xResolution = 600;
    CBriskoSettingDlg window(tool.context);
    window.SetAdjustmentRunner(RunClosing);
    window.show();
    QCOMPARE(window.ResolutionList()->currentItem()->text(), QString("600"));
    QVERIFY(!window.ButtonWithCaption("&Anapro")->isEnabled());

    window.ResolutionList()->setCurrentRow(2);
    QCOMPARE(window.ResolutionList()->currentItem()->text(), QString("300"));
    window.ColourButton()->setChecked(true);
    // OK copies the choices to the scanner. Colour shows as image composition 5, 3 samples per
    // pixel and data order 16, and the resolution becomes 300.
    QTest::mouseClick(window.ButtonWithCaption("OK"), Qt::LeftButton);
    QCOMPARE(int(tool.scanner->xResolution), 300);
    QCOMPARE(tool.scanner->imageComposition, 5);
    QCOMPARE(int(tool.scanner->samplesPerPixel), 3);
    QCOMPARE(int(tool.scanner->dataOrder), 16);

    // A fresh window reads the colour choice back from the scanner.
    CBriskoSettingDlg again(tool.context);
    // The chooser fails the test if it is ever called, so the duplex refusal must come before any
    // file is asked for.
    again.SetFileChooser([](QWidget*, const QString&, const QString&, const QString&) {
        QTest::qFail("no file may be asked for", __FILE__, __LINE__);
        return QString();
    });
    again.show();
    QVERIFY(again.ColourButton()->isChecked());
    again.SideList()->setCurrentRow(0);
    QCOMPARE(again.SideList()->currentItem()->text(), QString("Duplex"));
    QTest::mouseClick(again.ButtonWithCaption("&Test Scan"), Qt::LeftButton);
    QCOMPARE(messages.texts, QStringList{"Duplex is not support"});
    widget_test::SaveScreenshot(&again, "brisko_setting");
}

// Side row 1 and resolution row 2 are picked for a single-side test scan that is dumped to a TIFF
// file.
void AdjustmentWindowsTest::briskoTestScanDumpsIntoTheChosenFile() {
    MessageRecorder messages;
    SimulatedTool tool(UnitOnTray(5), UserLevel::Administrator);
    tool.scanner->Acquisition().SetTempFolder(tool.Folder());
    tool.scanner->Acquisition().SetWorkingFolder(tool.Folder());
    const QString file = QString::fromStdString((tool.Folder() / "dump.tif").string());
    CBriskoSettingDlg window(tool.context);
    window.SetAdjustmentRunner(RunClosing);
    QString offered;
    window.SetFileChooser(
        [&](QWidget*, const QString& filter, const QString& suffix, const QString& initial) {
            // The chooser's three inputs are joined with "|". The initial name is empty here, so
            // the expected string ends with "|".
            offered = filter + "|" + suffix + "|" + initial;
            return file;
        });
    window.show();
    window.SideList()->setCurrentRow(1);
    window.ResolutionList()->setCurrentRow(2);
    QTest::mouseClick(window.ButtonWithCaption("&Test Scan"), Qt::LeftButton);
    QCOMPARE(messages.texts, QStringList{});
    QCOMPARE(offered, QString("Tiff File(*.TIF) (*.tif *.TIF);;All Files(*.*) (*)|tif|"));
    QVERIFY(std::filesystem::file_size(file.toStdString()) > 1000);
    // tiffinfo confirms the dump is a readable TIFF. The profile keeps the chosen path under
    // Brisko/BriskoFile.
    const auto info = ExternalTool::Run("tiffinfo", {file.toStdString()});
    QVERIFY2(info.exitCode == 0, info.output.c_str());
    QVERIFY2(info.output.find("Image Width") != std::string::npos, info.output.c_str());
    QCOMPARE(tool.profile.GetString("Brisko", "BriskoFile", ""), file.toStdString());
    QCOMPARE(tool.scanner->duplex, 0);

    // "&All Adjust..." runs the sensor sequence and then counts as run.
    QVERIFY(!window.SequenceRun());
    // The sensor sequence runs through RunClosing, so no modal window waits for a person.
    QTest::mouseClick(window.ButtonWithCaption("&All Adjust..."), Qt::LeftButton);
    QVERIFY(window.SequenceRun());
}

void AdjustmentWindowsTest::briskoSecondTestScanChecksItsListsAndPassesItsChoices() {
    MessageRecorder messages;
    SimulatedTool tool(UnitOnTray(5), UserLevel::Administrator);
    CBriskoSettingDlg window(tool.context);
    std::vector<CScanningParameters> opened;
    window.SetScanWindowOpener(
        [&](QWidget*, const CScanningParameters& parameters) { opened.push_back(parameters); });
    window.SetFileChooser([&](QWidget*, const QString&, const QString& suffix, const QString&) {
        return QString::fromStdString((tool.Folder() / "scan.").string()) + suffix;
    });
    window.show();
    // Row -1 clears the selection. The two clicks then stop in order with "select side" and then
    // "select resolution", and no scan window opens.
    window.SideList()->setCurrentRow(-1);
    QTest::mouseClick(window.ButtonWithCaption("TestScan2"), Qt::LeftButton);
    window.SideList()->setCurrentRow(1);
    window.ResolutionList()->setCurrentRow(-1);
    QTest::mouseClick(window.ButtonWithCaption("TestScan2"), Qt::LeftButton);
    QCOMPARE(messages.texts, (QStringList{"select side", "select resolution"}));
    QVERIFY(opened.empty());

    window.ResolutionList()->setCurrentRow(3);
    window.GrayButton()->setChecked(true);
    // The shading entry is found by its item data, the enum's int value, not by its text.
    window.ShadingList()->setCurrentIndex(window.ShadingList()->findData(
        static_cast<int>(CBriskoSettingLogic::Shading::OnlyShadingData)));
    QCOMPARE(window.ShadingList()->currentText(), QString("only get shading data"));
    // Row 3 is 600 here and gray is colour 1. "Only shading data" passes code 22, and the path is
    // the folder's "scan." plus the suffix "bmp".
    QTest::mouseClick(window.ButtonWithCaption("TestScan2"), Qt::LeftButton);
    QCOMPARE(opened.size(), std::size_t(1));
    QCOMPARE(opened[0].path, (tool.Folder() / "scan.bmp").string());
    QCOMPARE(opened[0].colour, 1);
    QCOMPARE(opened[0].shadingCode, 22);
    QCOMPARE(opened[0].sideIndex, 1);
    QCOMPARE(opened[0].resolution, 600);
    QCOMPARE(tool.scanner->scanModeFlag, 1);
}

void AdjustmentWindowsTest::scanWindowSavesWhatItScanned() {
    MessageRecorder messages;
    SimulatedTool tool(UnitOnTray(4));
    // Each case gives the colour choice, the resolution and the bit depth the BMP must carry.
    struct Case {
        int colour;  // 0 colour, 1 gray
        int resolution;
        int bitsPerPixel;
    };
    for (const Case& c : {Case{1, 300, 8}, Case{0, 200, 24}}) {
        const std::string file =
            (tool.Folder() / ("scan" + std::to_string(c.colour) + ".bmp")).string();
        // The window gets its parameters directly; 1 in the fourth place, against 0 in the duplex
        // case below, keeps this a single-side scan.
        CScanningDlg window(*tool.scanner,
                            CScanningParameters{file, c.colour, 11, 1, c.resolution});
        window.show();
        QCOMPARE(window.Scan(), 1);
        QVERIFY(window.ResultText()->text().contains(QString::fromStdString(file)));
        const auto identified = ExternalTool::Run("identify", {"-format", "%w %h", file});
        QVERIFY2(identified.exitCode == 0, identified.output.c_str());
        const QStringList size = QString::fromStdString(identified.output).split(' ');
        QCOMPARE(size.size(), 2);
        QCOMPARE(size[0].toInt(), tool.scanner->MaxWidth());
        // The whole A4 sheet at the resolution.
        QVERIFY2(size[1].toInt() > c.resolution * 280 / 25.4, qPrintable(size[1]));
        // The BMP info header keeps bits per pixel as a little-endian 16-bit value at byte 28: 8
        // for gray and 24 for colour.
        const auto depth = ExternalTool::RunPython(
            "import struct, sys\n"
            "print(struct.unpack_from('<H', open(sys.argv[1], 'rb').read(), 28)[0])",
            {file});
        QCOMPARE(QString::fromStdString(depth.output).trimmed().toInt(), c.bitsPerPixel);
    }
    QCOMPARE(messages.texts, QStringList{});

    // Both sides are not scanned here, and it says so instead of saving one.
    const std::string both = (tool.Folder() / "both.bmp").string();
    CScanningDlg duplex(*tool.scanner, CScanningParameters{both, 1, 0, 0, 300});
    QCOMPARE(duplex.Scan(), 2);
    QCOMPARE(messages.texts, QStringList{"Duplex is not support"});
    QVERIFY(!std::filesystem::exists(both));
}

void AdjustmentWindowsTest::imprinterWindowShowsAndSetsMillimetres() {
    MessageRecorder messages;
    SimulatedTool tool;
    // The numbers fit 1200 units per inch (about 47.24 per mm): 900 shows as 19.05, rounded to
    // 19.1, and -300 as -6.35, shown as -6.4.
    CRegistrationData(*tool.scanner).WriteImprinter({900, -300});  // trailing, leading
    CImprinterResistDlg window(tool.context);
    window.show();
    QCOMPARE(window.LeadingField()->text(), QString("-6.4"));
    QCOMPARE(window.TrailingField()->text(), QString("19.1"));

    // Nothing changed: nothing is written.
    QVERIFY(window.Set());
    window.LeadingField()->clear();
    // -1.25 mm becomes -59 units, which reads back as -1.249 and is shown as -1.2. The trailing
    // value stays 900.
    QTest::keyClicks(window.LeadingField(), "-1.25");
    QVERIFY(window.Set());
    const CRegistrationData::Imprinter held = CRegistrationData(*tool.scanner).ReadImprinter();
    QCOMPARE(int(held.leading), -59);
    QCOMPARE(int(held.trailing), 900);
    QCOMPARE(window.LeadingField()->text(), QString("-1.2"));

    window.TrailingField()->clear();
    // A value that is not a plain number makes Set fail with a warning, and the stored trailing
    // value stays 900.
    QTest::keyClicks(window.TrailingField(), "12 mm");
    QVERIFY(!window.Set());
    QCOMPARE(messages.texts.size(), 1);
    QCOMPARE(messages.icons[0], UiMessages::Icon::Warning);
    QCOMPARE(int(CRegistrationData(*tool.scanner).ReadImprinter().trailing), 900);
    widget_test::SaveScreenshot(&window, "imprinter_regist");
}

void AdjustmentWindowsTest::registrationDataWindowShowsTheScannersValues() {
    SimulatedTool tool;
    // Writes off 37 and on -12 (the 4 goes with them), which the window must show unchanged in
    // read-only fields.
    CRegistrationData(*tool.scanner).WriteSingle({{37, -12}, 4});
    CRegistDataDlg window(tool.context);
    window.show();
    QCOMPARE(window.OffField()->text(), QString("37"));
    QCOMPARE(window.OnField()->text(), QString("-12"));
    QVERIFY(window.OffField()->isReadOnly());
    widget_test::SaveScreenshot(&window, "regist_data");
}

void AdjustmentWindowsTest::administratorSeesTheEngineeringButtonsAndRunsThem() {
    MessageRecorder messages;
    SimulatedTool tool(UnitOnTray(9), UserLevel::Administrator);
    CCorvidToolDlg window(tool.context);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Of the levels tried here, only Administrator shows the engineering box.
    QVERIFY(window.EngineeringBox()->isVisible());
    QTest::qWait(50);
    widget_test::SaveScreenshot(&window, "main_window_engineering");

    // The document sensor button opens the adjustment window, which holds the reference it
    // wrote until it is closed.
    QString shown;
    // The operator gets the modal window the click opens. It waits up to 10 s for the close
    // button, copies the log and then closes the window; seen records the class names it met.
    widget_test::ModalOperator modal({[&](QWidget* opened) {
        auto* adjustment = qobject_cast<CAdjustmentDlg*>(opened);
        QVERIFY(adjustment != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(adjustment->CloseButton()->isEnabled(), 10000);
        shown = adjustment->LogView()->toPlainText();
        adjustment->CloseButton()->click();
    }});
    window.ButtonFor(CCorvidToolDlg::Button::DocumentSensorAdjustment)->click();
    QVERIFY2(shown.contains("Feed sensor reference "), qPrintable(shown));
    QCOMPARE(modal.seen, QStringList{"CAdjustmentDlg"});

    // Service and Factory users get the same window without the engineering box.
    for (UserLevel level : {UserLevel::Service, UserLevel::Factory}) {
        CToolContext other = tool.context;
        other.userLevel = level;
        CCorvidToolDlg lower(other);
        lower.show();
        QVERIFY(!lower.EngineeringBox()->isVisible());
    }
}

void AdjustmentWindowsTest::f1AtTheFactoryLevelClearsTheCountersInTheAdjustmentWindow() {
    MessageRecorder messages;
    // The unit starts with 1200 sheets on counter 4, which F1 must clear.
    SimulatedTool tool(R"({"resetDelayMs": 50, "counters": {"4": 1200, "28": 4},
                           "operator": [{"at": 0, "action": "paperOnTray"}]})",
                       UserLevel::Factory);
    tool.scanner->Acquisition().SetTempFolder(tool.Folder());
    CCorvidToolDlg window(tool.context);
    window.show();
    window.activateWindow();
    // The window must be active, or the F1 key press would go elsewhere.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    widget_test::ModalOperator modal({});
    QTest::keyClick(&window, Qt::Key_F1);
    QVERIFY2(modal.seen.contains("CAdjustmentDlg"), qPrintable(modal.seen.join(", ")));
    // Both the scanner's count and the window's field read 0 after the adjustment window has run.
    QCOMPARE(tool.Page().TotalCount(), 0u);
    QCOMPARE(window.TotalCountField()->text(), QString("0"));
    // The factory level is not told "Completed".
    QCOMPARE(messages.texts, QStringList{});
}

// The moc include after it is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(AdjustmentWindowsTest)
#include "AdjustmentWindowsTest.moc"
