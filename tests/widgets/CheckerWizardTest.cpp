// The checker wizard on the simulated scanner with a scripted operator: the pages run in
// order, each records its outcome, and the final page shows the revision, the model label
// and the verdict. Skip, Retry All and closing the wizard act where the pages say.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/CCorvidToolApp.h"
#include "app/qt/CFactoryWaitDeviceDlg.h"
#include "app/qt/CQtStartupFrontEnds.h"
#include "base/CLocText.h"
#include "base/Translate.h"

#include "Scanner/qt/CSensorInputPicture.h"
#include "qa/qt/CCheckLamp.h"
#include "qa/qt/CCheckerWizard.h"
#include "qa/qt/CPspCmosCheckDlg.h"
#include "qa/qt/CPspFinalPageDlg.h"
#include "qa/qt/CPspFirmwareVersionCheckDlg.h"
#include "qa/qt/CPspSensorCheckDlg.h"
#include "widgets/ModalOperator.h"
#include "widgets/WidgetTestSupport.h"

using nlohmann::json;
using widget_test::ButtonWithText;
using widget_test::SimulatedTool;

namespace {

// Short waits and a quick debounce, so that a whole run takes a few seconds.
std::string ToolIni(int phaseLimitSeconds) {
    return "[Sensor Check]\r\nWaitTime=20\r\nMonitoringTime=60\r\nChataCount=2\r\n"
           "PspMotorLoopLimitTime=" +
           std::to_string(phaseLimitSeconds) +
           "\r\n"
           "[CMOS Check]\r\nWaitTime=20\r\n"
           "[Firmware Version Check]\r\nWaitTime=20\r\n";
}

constexpr int kRunTimeoutMs = 30000;

// The inputs the sensor check watches.
constexpr int kWatchedBits[] = {31, 30, 29, 28, 27, 25, 2, 1, 0};

// A checker at work: every input released at first, then from startMs each operated in
// turn, held for holdMs.
json OperatesEveryInput(int startMs, int holdMs) {
    json steps = json::array();
    int at = startMs;
    for (int bit : kWatchedBits) {
        steps.push_back({{"at", at}, {"action", "pressKey"}, {"key", bit}, {"duration", holdMs}});
        at += holdMs / 2;
    }
    return steps;
}

json GoodUnit() {
    json config;
    config["operator"] = OperatesEveryInput(800, 240);
    config["components"] = json::array({{{"name", "MAIN"}, {"version", "1.20"}},
                                        {{"name", "DFD SUB"}, {"version", "0.52"}},
                                        {{"name", "FPGA"}, {"version", "1.20"}}});
    return config;
}

// One scanner on the checker's table, with the tool INI file and the checker INI file
// "Bin/Tool.ini" in the test's own folder.
class CheckerRun {
public:
    explicit CheckerRun(const json& config = GoodUnit(), const std::string& expected = "1.20",
                        int phaseLimitSeconds = 8)
        : tool(config.dump(), UserLevel::Checker) {
        files.toolIni = tool.Folder() / "hxd118tool.ini";
        std::ofstream(files.toolIni) << ToolIni(phaseLimitSeconds);
        files.checkerIni = tool.Folder() / "Bin" / "Tool.ini";
        std::filesystem::create_directories(files.checkerIni.parent_path());
        std::ofstream(files.checkerIni) << "[MAIN]\r\nNum=" << expected << "\r\n";
        files.lineResults = tool.Folder() / "line" / "results.jsonl";
        std::filesystem::create_directories(files.lineResults.parent_path());
    }

    SimulatedTool tool;
    CCheckerWizard::Files files;
    widget_test::MessageRecorder messages;
};

bool LampLit(CCheckTemplatePropertyPage* page, const char* check) {
    return page->Lamp(check)->Lit();
}

// The words beside a page's lamps, in the order the checks run.
QStringList LampWords(CCheckTemplatePropertyPage* page) {
    QStringList words;
    for (const char* check : {"Sensor Check", "CMOS Check", "Firmware Version Check"}) {
        words << page->LampWord(check);
    }
    return words;
}

// Runs the wizard on to its final page: a failed CMOS check waits on its page for the
// operator, who here goes on with Next.
void GoOnToTheFinalPage(CCheckerWizard& wizard) {
    QTRY_VERIFY_WITH_TIMEOUT(
        wizard.currentPage() == wizard.FinalPage() || wizard.CmosPage()->AwaitingChoice(),
        kRunTimeoutMs);
    if (wizard.currentPage() == wizard.CmosPage()) {
        QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());
        wizard.button(QWizard::NextButton)->click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), wizard.FinalPage(), kRunTimeoutMs);
}

json DeadFrontRedLed() {
    json config = GoodUnit();
    config["imaging"]["defects"]["leds"] =
        json::array({{{"side", "front"}, {"colour", "red"}, {"factor", 0.0}}});
    return config;
}

// The tool's German for as long as it lives.
struct GermanTexts {
    GermanTexts() : loc({TestPaths::SourceDir() / "data" / "ServiceTool.LOC"}, 1031) {
        SetTranslator([this](std::string_view english) { return loc.Translate(english); });
    }
    ~GermanTexts() { SetTranslator({}); }
    CLocText loc;
};

// The line results file as Python's JSON reader sees it: per record its station, serial,
// verdict and the names of its items with their outcomes.
QString ReadLineResults(const std::filesystem::path& file) {
    QProcess python;
    python.start("python3",
                 {"-c",
                  "import json,sys\n"
                  "for line in open(sys.argv[1], encoding='utf-8'):\n"
                  "    r = json.loads(line)\n"
                  "    print(r['station'], r['serial'], r['verdict'],\n"
                  "          ';'.join(i['name'] + '=' + i['outcome'] for i in r['items']))\n",
                  QString::fromStdString(file.string())});
    if (!python.waitForFinished(10000) || python.exitCode() != 0) {
        return "python failed: " + QString::fromLocal8Bit(python.readAllStandardError());
    }
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

// Start-up at the checker level over a simulated scanner.
class CheckerStartUp {
public:
    explicit CheckerStartUp(const json& config) {
        const auto configFile = folder.Path() / "config.json";
        std::ofstream(configFile) << config.dump();
        CDeviceSelection::Options options;
        options.kind = CDeviceSelection::Kind::Sim;
        options.simState = folder.Path() / "state";
        options.simConfig = configFile;
        transports = CDeviceSelection::Create(options);
        paths.keyFile = folder.Path() / "tool.key";
        std::ofstream(paths.keyFile) << "BITTERN\n";
        paths.toolIni = folder.Path() / "tool.ini";
        paths.installLocalisation = false;
    }

    int Run() {
        auto scanner = std::make_unique<CScannerCorvid>(std::move(transports.stillImage),
                                                        std::move(transports.aspi));
        CCorvidToolApp app(std::move(scanner), profile, paths);
        CQtStartupFrontEnds::Options options;
        options.simulated = true;
        options.device = CDeviceSelection::Kind::Sim;
        options.arrivals = transports.arrivals.get();
        CQtStartupFrontEnds frontEnds(options);
        return app.Run(frontEnds);
    }

    TestPaths::ScopedTempDir folder;
    CDeviceSelection::Transports transports;
    CMemoryProfileStore profile;
    CCorvidToolApp::Paths paths;
};

}  // namespace

class CheckerWizardTest : public QObject {
    Q_OBJECT
private slots:
    void everyPagePassesAndTheFinalPageSaysOK();
    void aFailingCheckGivesTheFailVerdict_data();
    void aFailingCheckGivesTheFailVerdict();
    void skipOnTheCmosPageRecordsItFailedAndMovesOn();
    void aFailedCmosCheckWaitsForRetrySkipOrNext();
    void theLampWordsSpeakGerman();
    void retryAllOnTheFinalPageStartsOverWithNoResults();
    void theSensorPageIgnoresSkipAndRetryAllAndClosingStopsItsCheck();
    void aKeyHeldThroughTheSensorCheckTimesOutIsShownAndTheRunGoesOn();
    void theCheckerLevelRunsTheWizardPerScannerUntilTheWaitEnds();
    void aFailedStartIsShownAndOnlyAHardwareErrorStopsTheChecks_data();
    void aFailedStartIsShownAndOnlyAHardwareErrorStopsTheChecks();
};

void CheckerWizardTest::everyPagePassesAndTheFinalPageSaysOK() {
    CheckerRun run;
    QVERIFY(run.tool.connected);
    CCheckerWizard wizard(*run.tool.scanner, run.files);
    QCOMPARE(wizard.windowTitle(), QString("HXD-118 checker"));
    bool ended = false;
    bool passed = false;
    connect(&wizard, &CCheckerWizard::RunEnded, [&](bool pass) {
        ended = true;
        passed = pass;
    });
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QCOMPARE(wizard.currentPage(), wizard.SensorPage());
    QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled());

    // Half way through phase II some inputs are seen and shown.
    CPspSensorCheckDlg* sensor = wizard.SensorPage();
    QTRY_VERIFY_WITH_TIMEOUT(sensor->StatusText().startsWith("Sensor Check II"), kRunTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(sensor->InputLamp(0)->Lit() && sensor->InputLamp(1)->Lit(),
                             kRunTimeoutMs);
    widget_test::SaveScreenshot(&wizard, "checker_sensor_page");

    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), wizard.CmosPage(), kRunTimeoutMs);
    QVERIFY(LampLit(wizard.CmosPage(), "Sensor Check"));
    QVERIFY(!LampLit(wizard.CmosPage(), "CMOS Check"));
    QCOMPARE(LampWords(wizard.CmosPage()), (QStringList{"OK", "not run", "not run"}));
    QTRY_VERIFY_WITH_TIMEOUT(wizard.CmosPage()->StatusText().contains("Checking the sensor."),
                             kRunTimeoutMs);
    widget_test::SaveScreenshot(&wizard, "checker_cmos_page");

    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), wizard.FinalPage(), kRunTimeoutMs);
    QVERIFY(ended);
    QVERIFY2(passed, wizard.Results().Text().c_str());
    CPspFinalPageDlg* final = wizard.FinalPage();
    QCOMPARE(final->VerdictText(), QString("Ver. 1.20\nHXD-118 OK!"));
    QCOMPARE(final->StatusText(), QString::fromStdString(run.tool.scanner->IdentificationText()));
    QCOMPARE(final->ResultText(), QString("Sensor Check.result=OK\nCMOS Check.result=OK\n"
                                          "Firmware Version Check.result=OK\n"));
    for (const char* check : {"Sensor Check", "CMOS Check", "Firmware Version Check"}) {
        QVERIFY2(LampLit(final, check), check);
    }
    QCOMPARE(LampWords(final), (QStringList{"OK", "OK", "OK"}));
    QVERIFY(wizard.button(QWizard::FinishButton)->isEnabled());
    QVERIFY(!ButtonWithText(final, "Ski&p")->isEnabled());
    widget_test::SaveScreenshot(&wizard, "checker_final_page");

    const CLineRecord record = wizard.LineRecord();
    QCOMPARE(record.station, std::string("checker"));
    QCOMPARE(record.serial, std::string("SIM00001"));
    QCOMPARE(record.revision, std::string("1.20"));
    QVERIFY(record.passed);
    QStringList names;
    for (const CLineResultItem& item : record.items) {
        names << QString::fromStdString(item.name);
        QCOMPARE(item.outcome, std::string("OK"));
    }
    for (const char* check :
         {"Sensor Check", "CMOS Check", "Firmware Version Check", "Firmware Version Check.MAIN"}) {
        QVERIFY2(names.contains(check), qPrintable(names.join(", ")));
    }

    // The firmware versions' page as it looked when its check ended.
    wizard.back();
    QCOMPARE(wizard.currentPage(), wizard.FirmwarePage());
    QVERIFY(wizard.FirmwarePage()->StatusText().contains("MAIN = 1.20 ............. OK!"));
    QVERIFY(!wizard.FirmwarePage()->StatusText().contains("DFD SUB"));
    widget_test::SaveScreenshot(&wizard, "checker_firmware_page");
    QVERIFY2(run.messages.texts.isEmpty(), qPrintable(run.messages.texts.join("; ")));

    // One record for the scanner, appended when the final page was first reached.
    const QString lines = ReadLineResults(run.files.lineResults);
    QVERIFY2(lines.startsWith("checker SIM00001 pass "), qPrintable(lines));
    QVERIFY2(lines.contains("Firmware Version Check.MAIN=OK"), qPrintable(lines));
    QCOMPARE(lines.count('\n'), 0);
}

void CheckerWizardTest::aFailingCheckGivesTheFailVerdict_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("failedCheck");
    QTest::addColumn<QString>("failedItem");
    // What the final page's list says of the failed items, value and limits.
    QTest::addColumn<QStringList>("failedLines");
    QTest::newRow("dead red LED")
        << QString::fromStdString(DeadFrontRedLed().dump()) << "1.20"
        << "CMOS Check"
        << "CMOS Check.Front Red LED alone"
        << QStringList{
               "\n  CMOS Check.Front Red LED Response test - Front Red data: "
               "2552 / 2552 (at most 127)\n",
               "\n  CMOS Check.Front Red LED alone: 0.000 per drive step (at least "};
    QTest::newRow("other firmware version")
        << QString::fromStdString(GoodUnit().dump()) << "1.21"
        << "Firmware Version Check"
        << "Firmware Version Check.MAIN"
        << QStringList{"\n  Firmware Version Check.MAIN: 1.20 (expected 1.21)\n",
                       "\n  Firmware Version Check.FPGA: 1.20 (expected 1.21)\n"};
}

void CheckerWizardTest::aFailingCheckGivesTheFailVerdict() {
    QFETCH(QString, config);
    QFETCH(QString, expected);
    QFETCH(QString, failedCheck);
    QFETCH(QString, failedItem);
    QFETCH(QStringList, failedLines);
    CheckerRun run(json::parse(config.toStdString()), expected.toStdString());
    CCheckerWizard wizard(*run.tool.scanner, run.files);
    wizard.show();
    GoOnToTheFinalPage(wizard);

    CPspFinalPageDlg* final = wizard.FinalPage();
    QCOMPARE(final->VerdictText(), QString("Ver. 1.20\nHXD-118 NG!"));
    QVERIFY2(final->StatusText().isEmpty(), "no identification after a failure");
    QCOMPARE(
        QString::fromStdString(run.tool.scanner ? wizard.Results().LookUp(failedCheck.toStdString())
                                                : std::string()),
        QString("NG"));
    QVERIFY(!LampLit(final, failedCheck.toLatin1().constData()));
    QVERIFY(LampLit(final, "Sensor Check"));
    QCOMPARE(final->LampWord(failedCheck.toStdString()), QString("NG"));
    QCOMPARE(final->LampWord("Sensor Check"), QString("OK"));
    const CLineRecord record = wizard.LineRecord();
    QVERIFY(!record.passed);
    bool itemFailed = false;
    for (const CLineResultItem& item : record.items) {
        itemFailed |= item.name == failedItem.toStdString() && item.outcome == "NG";
    }
    QVERIFY2(itemFailed, qPrintable(failedItem));
    // The check's own NG took its item entries from the results; the list below them
    // still names what failed, with the value and the limits.
    const QString shown = final->ResultText();
    QVERIFY2(
        shown.contains(failedCheck + ".result=NG\n") &&
            shown.startsWith(QString::fromStdString(wizard.Results().Text()) + "\nNG items:\n"),
        qPrintable(shown));
    for (const QString& line : failedLines) {
        QVERIFY2(shown.contains(line), qPrintable(shown + "\n-- lacks: " + line));
    }
    widget_test::SaveScreenshot(
        &wizard, "checker_final_page_ng_" + QString(QTest::currentDataTag()).replace(' ', '_'));
    if (failedCheck == "Firmware Version Check") {
        wizard.back();
        QVERIFY(wizard.FirmwarePage()->StatusText().contains("MAIN = 1.20 ########NG########"));
        widget_test::SaveScreenshot(&wizard, "checker_firmware_page_ng");
    }
}

void CheckerWizardTest::skipOnTheCmosPageRecordsItFailedAndMovesOn() {
    CheckerRun run;
    // A line results folder that is not there: said, and the verdict stands.
    run.files.lineResults = run.tool.Folder() / "gone" / "results.jsonl";
    CCheckerWizard wizard(*run.tool.scanner, run.files);
    wizard.show();
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), wizard.CmosPage(), kRunTimeoutMs);
    QVERIFY(wizard.CmosPage()->Running());
    ButtonWithText(wizard.CmosPage(), "Ski&p")->click();
    QVERIFY(!wizard.CmosPage()->Running());
    QCOMPARE(wizard.Results().LookUp("CMOS Check"), std::string("NG"));
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), wizard.FinalPage(), kRunTimeoutMs);
    QCOMPARE(wizard.FinalPage()->VerdictText(), QString("Ver. 1.20\nHXD-118 NG!"));
    QCOMPARE(run.messages.texts.size(), 1);
    QVERIFY2(run.messages.texts[0].startsWith("The line results file cannot be written: ") &&
                 run.messages.texts[0].contains("gone"),
             qPrintable(run.messages.texts[0]));
}

// After a failed CMOS check its page stays, so that "Retry" can be used: Retry runs the
// check again, Ski&p or Next moves on. While the check runs, Retry is off.
void CheckerWizardTest::aFailedCmosCheckWaitsForRetrySkipOrNext() {
    CheckerRun run(DeadFrontRedLed());
    CCheckerWizard wizard(*run.tool.scanner, run.files);
    wizard.show();
    CPspCmosCheckDlg* cmos = wizard.CmosPage();
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), cmos, kRunTimeoutMs);
    QPushButton* retry = ButtonWithText(cmos, "Retry");
    QVERIFY(retry != nullptr);
    QVERIFY(cmos->Running());
    QVERIFY(!retry->isEnabled());
    QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled());

    for (int run = 0; run < 2; ++run) {
        QTRY_VERIFY_WITH_TIMEOUT(cmos->AwaitingChoice(), kRunTimeoutMs);
        QCOMPARE(wizard.Results().LookUp("CMOS Check"), std::string("NG"));
        // It stays: nothing moves the wizard on by itself.
        QTest::qWait(300);
        QCOMPARE(wizard.currentPage(), cmos);
        QVERIFY(retry->isEnabled());
        QVERIFY(ButtonWithText(cmos, "Ski&p")->isEnabled());
        QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());
        QCOMPARE(cmos->LampWord("CMOS Check"), QString("NG"));
        QVERIFY2(cmos->ResultText().contains(
                     "NG items:\n  CMOS Check.Front Red LED Response test - Front Red data: "),
                 qPrintable(cmos->ResultText()));
        QVERIFY2(cmos->ResultText().contains("  CMOS Check.Front Red LED alone: "),
                 qPrintable(cmos->ResultText()));
        if (run == 0) {
            widget_test::SaveScreenshot(&wizard, "checker_cmos_page_ng");
            retry->click();
            // The check runs again from a clean slate.
            QVERIFY(cmos->Running());
            QVERIFY(!cmos->AwaitingChoice());
            QVERIFY(!retry->isEnabled());
            QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled());
            QCOMPARE(wizard.Results().LookUp("CMOS Check"), std::string());
            QVERIFY(wizard.Results().Failures().empty());
        }
    }
    ButtonWithText(cmos, "Ski&p")->click();
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), wizard.FinalPage(), kRunTimeoutMs);
    QCOMPARE(wizard.FinalPage()->VerdictText(), QString("Ver. 1.20\nHXD-118 NG!"));
    // One run of the check counted: its failures are not doubled by the retry.
    int redAlone = 0;
    for (const CLineResultItem& failure : wizard.Results().Failures()) {
        redAlone += failure.name == "CMOS Check.Front Red LED alone" ? 1 : 0;
    }
    QCOMPARE(redAlone, 1);
}

// The word beside each lamp comes through the tool's German: a check that has not run says
// so, and OK and NG stay as the results list writes them.
void CheckerWizardTest::theLampWordsSpeakGerman() {
    GermanTexts german;
    CheckerRun run(DeadFrontRedLed());
    CCheckerWizard wizard(*run.tool.scanner, run.files);
    wizard.show();
    QCOMPARE(LampWords(wizard.SensorPage()),
             (QStringList{"nicht ausgeführt", "nicht ausgeführt", "nicht ausgeführt"}));
    GoOnToTheFinalPage(wizard);
    QVERIFY2(wizard.FinalPage()->ResultText().contains("NG-Prüfpunkte:\n") &&
                 wizard.FinalPage()->ResultText().contains("(mindestens "),
             qPrintable(wizard.FinalPage()->ResultText()));
    QCOMPARE(LampWords(wizard.FinalPage()), (QStringList{"OK", "NG", "OK"}));
    // The word has its room: it shows whole.
    auto* word = wizard.FinalPage()->findChild<QLabel*>("CMOS Check state");
    QVERIFY(word != nullptr);
    QVERIFY(word->fontMetrics().horizontalAdvance("nicht ausgeführt") <=
            word->contentsRect().width());
    widget_test::SaveScreenshot(&wizard, "checker_final_page_ng_german");
}

void CheckerWizardTest::retryAllOnTheFinalPageStartsOverWithNoResults() {
    CheckerRun run;
    CCheckerWizard wizard(*run.tool.scanner, run.files);
    wizard.show();
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), wizard.FinalPage(), kRunTimeoutMs);
    const QString verdict = wizard.FinalPage()->VerdictText();
    QVERIFY(!wizard.Results().Entries().empty());

    ButtonWithText(wizard.FinalPage(), "Retry All")->click();
    QCOMPARE(wizard.currentPage(), wizard.SensorPage());
    QVERIFY(wizard.Results().Entries().empty());
    QVERIFY(wizard.SensorPage()->Running());
    QCOMPARE(wizard.SensorPage()->ResultText(), QString());
    QVERIFY(!LampLit(wizard.SensorPage(), "CMOS Check"));
    // The verdict is the one of the first run to reach the end.
    QCOMPARE(wizard.FinalPage()->VerdictText(), verdict);
    wizard.reject();
    QVERIFY(!wizard.SensorPage()->Running());
}

void CheckerWizardTest::theSensorPageIgnoresSkipAndRetryAllAndClosingStopsItsCheck() {
    const json nobody = json::object();  // no operator: phase II waits for inputs nobody operates
    CheckerRun run(nobody);
    CCheckerWizard wizard(*run.tool.scanner, run.files);
    wizard.show();
    QTRY_VERIFY_WITH_TIMEOUT(wizard.SensorPage()->StatusText().startsWith("Sensor Check II"),
                             kRunTimeoutMs);
    ButtonWithText(wizard.SensorPage(), "Ski&p")->click();
    ButtonWithText(wizard.SensorPage(), "Retry All")->click();
    QCOMPARE(wizard.currentPage(), wizard.SensorPage());
    QVERIFY(wizard.SensorPage()->Running());
    QCOMPARE(wizard.Results().LookUp("Sensor Check.Sensor Off check"), std::string("OK"));

    // The pictures follow the scanner: the power key pressed, then released.
    CPspSensorCheckDlg* sensor = wizard.SensorPage();
    QVERIFY(!sensor->Picture(2)->On());
    run.tool.simulator->SetKey(29, true);
    QTRY_VERIFY_WITH_TIMEOUT(sensor->Picture(2)->On(), kRunTimeoutMs);
    QVERIFY(!sensor->Picture(0)->On() && !sensor->Picture(1)->On() && !sensor->Picture(3)->On());
    run.tool.simulator->SetKey(29, false);
    QTRY_VERIFY_WITH_TIMEOUT(!sensor->Picture(2)->On(), kRunTimeoutMs);

    QElapsedTimer closing;
    closing.start();
    wizard.reject();
    QVERIFY2(closing.elapsed() < 2000, "closing waits only for the check's next poll");
    QVERIFY(!wizard.SensorPage()->Running());
    QVERIFY(!wizard.isVisible());
}

void CheckerWizardTest::aKeyHeldThroughTheSensorCheckTimesOutIsShownAndTheRunGoesOn() {
    json config = GoodUnit();
    config["operator"] =
        json::array({{{"at", 0}, {"action", "pressKey"}, {"key", "stop"}, {"duration", 60000}}});
    CheckerRun run(config, "1.20", 1);
    CCheckerWizard wizard(*run.tool.scanner, run.files);
    wizard.show();
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), wizard.CmosPage(), kRunTimeoutMs);
    QCOMPARE(run.messages.texts, QStringList{"Sensor Check Time Out!"});
    QCOMPARE(run.messages.captions, QStringList{""});
    QCOMPARE(wizard.Results().LookUp("Sensor Check"), std::string("NG"));
    QVERIFY(!LampLit(wizard.CmosPage(), "Sensor Check"));
    wizard.reject();
}

void CheckerWizardTest::theCheckerLevelRunsTheWizardPerScannerUntilTheWaitEnds() {
    CheckerStartUp startUp(json{{"resetDelayMs", 50}});
    widget_test::MessageRecorder messages;
    const auto cancelTheWizard = [](QWidget* window) {
        QCOMPARE(window->windowTitle(), QString("HXD-118 checker"));
        auto* wizard = qobject_cast<CCheckerWizard*>(window);
        QVERIFY(wizard != nullptr);
        QCOMPARE(wizard->currentPage(), wizard->SensorPage());
        wizard->button(QWizard::CancelButton)->click();
    };
    std::string nextSerial;
    widget_test::ModalOperator person(
        {
            cancelTheWizard,
            // The next scanner is put on the bench: the wait ends by itself.
            [&](QWidget* window) {
                QCOMPARE(window->windowTitle(), QString("Factory Mode"));
                nextSerial = startUp.transports.simulator->SwapUnit(4711).serial;
            },
            cancelTheWizard,
            [](QWidget* window) {
                QPushButton* end = ButtonWithText(window, "&End");
                QVERIFY(end != nullptr);
                end->click();
            },
        },
        {.ignoredClasses = {}, .closeUnexpected = true});
    QCOMPARE(startUp.Run(), 0);
    QCOMPARE(person.seen, (QStringList{"CCheckerWizard", "CFactoryWaitDeviceDlg", "CCheckerWizard",
                                       "CFactoryWaitDeviceDlg"}));
    QCOMPARE(nextSerial, std::string("SIM04711"));
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("; ")));
}

void CheckerWizardTest::aFailedStartIsShownAndOnlyAHardwareErrorStopsTheChecks_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("windows");
    // The scanner keeps the code of a hardware error met while it was identified; the check
    // of the hardware error state finds it.
    QTest::newRow("hardware error")
        << R"({"kind": "hardwareError", "command": "12", "use": 2, "code": "0E20"})"
        << QStringList{"CFactoryWaitDeviceDlg"};
    // The checker's INQUIRY of page F0h (after the three of the identification) fails: said,
    // and the checks run all the same.
    QTest::newRow("inquiry of page F0h")
        << R"({"kind": "sense", "command": "12", "use": 4, "sense": [5, "24", 0]})"
        << QStringList{"CCheckerWizard", "CFactoryWaitDeviceDlg"};
}

void CheckerWizardTest::aFailedStartIsShownAndOnlyAHardwareErrorStopsTheChecks() {
    QFETCH(QString, fault);
    QFETCH(QStringList, windows);
    json config;
    config["faults"] = json::array({json::parse(fault.toStdString())});
    CheckerStartUp startUp(config);
    widget_test::MessageRecorder messages;
    widget_test::ModalOperator person({}, {.ignoredClasses = {}, .closeUnexpected = true});
    QCOMPARE(startUp.Run(), 0);
    QCOMPARE(person.seen, windows);
    QVERIFY2(messages.texts.size() == 1, qPrintable(messages.texts.join("; ")));
    QCOMPARE(messages.captions, QStringList{""});
}

QTEST_MAIN(CheckerWizardTest)
#include "CheckerWizardTest.moc"
