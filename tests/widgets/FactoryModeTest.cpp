// The factory window on the simulated HXD-118: its steps as the operator presses them, the
// lamps they leave, the live key pictures and the line in the result file.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Scanner/adjust/CRegistrationData.h"
#include "app/CCorvidToolApp.h"
#include "app/qt/CQtStartupFrontEnds.h"
#include "app/qt/CWaitDialog.h"
#include "base/CLocText.h"
#include "base/CMemoryProfileStore.h"
#include "base/Translate.h"
#include "platform/CPosixProcessLauncher.h"
#include "qa/CFactoryResultFile.h"
#include "qa/qt/CFactoryQAMode.h"
#include "qa/qt/CSensorCheck.h"
#include "qa/qt/CSensorCheckMark.h"
#include "sim/CSimScanner.h"
#include "support/RecordingLauncher.h"
#include "widgets/ModalOperator.h"
#include "widgets/WidgetTestSupport.h"

using widget_test::SimulatedTool;
using Step = CFactoryQAModeLogic;

namespace {

// A unit whose chart's top edge arrives 9 lines (300 dpi) late: the registration step finds
// e = 21 and writes 18.
std::string UnitConfig() {
    // The simulator's unit description, passed to SimulatedTool as text.
    nlohmann::json config;
    config["serial"] = "COR00042";
    // Nine lines at 300 dpi converted to millimetres: 9 × 25.4 / 300 = 0.762 mm.
    config["imaging"]["chart"]["topErrorMm"] = 9 * 25.4 / 300.0;
    // Zero skew leaves the top-edge error as the only offset the registration step measures.
    config["imaging"]["chart"]["skew"] = 0.0;
    return config.dump();
}

// The window over a simulated scanner as start-up builds it, with the result file in the
// test's folder and waits that do not sleep.
struct FactoryWindow {
    // `programs` starts the measurement program; by default a launcher that only records.
    explicit FactoryWindow(SimulatedTool& tool, CFactoryQAMode::Hosts hosts = {},
                           IProcessLauncher* programs = nullptr) {
        // Acquisition files land in the test's folder rather than a shared temporary one.
        tool.scanner->Acquisition().SetTempFolder(tool.Folder());
        CFactoryQAModeLogic::Environment env;
        env.scanner = tool.scanner.get();
        env.profile = &tool.profile;
        // Both ini readers return the default they are handed, so every setting the window reads
        // takes its built-in value.
        env.readIniInt = [](const std::string&, const std::string&, int value) { return value; };
        env.readIniString = [](const std::string&, const std::string&, const std::string& value) {
            return value;
        };
        // With no launcher passed in, the member RecordingLauncher collects the calls, and tests
        // can inspect `launcher.calls` afterwards.
        env.launcher = programs != nullptr ? programs : &launcher;
        // The result file sits in the test's folder, so tests can read back the line that Close
        // writes.
        env.resultFile = tool.Folder() / CFactoryResultFile::kFileName;
        env.sleep = [](int) {};
        // A caller-supplied runWait is kept; otherwise a real CWaitDialog runs the step's
        // procedure and passes on its return value.
        if (!hosts.runWait) {
            hosts.runWait = [](const QString& text, bool blinking, std::function<int()> procedure,
                               QWidget* parent) {
                CWaitDialog wait(text, blinking, parent);
                return wait.Run(std::move(procedure));
            };
        }
        // Built only after env and hosts are complete, because both are moved into the window.
        window = std::make_unique<CFactoryQAMode>(std::move(env), std::move(hosts));
        // Shown at once; LampShown and focus checks rely on the window being visible.
        window->show();
    }
    bool LampShown(CFactoryQAModeLogic::Step step) const {
        // isVisibleTo asks whether the lamp would show within the window, whatever the top-level
        // window's own state.
        return window->Lamp(step)->isVisibleTo(window.get());
    }
    void Click(CFactoryQAMode::Button button) {
        // A real mouse click on the button the window maps to this role, so the click goes through
        // the button's own signal path.
        QTest::mouseClick(window->ButtonFor(button), Qt::LeftButton);
    }

    // Declared before `window`, so it is destroyed after the window that may hold a pointer to it.
    RecordingLauncher launcher;
    std::unique_ptr<CFactoryQAMode> window;
};

std::string ReadAll(const std::filesystem::path& file) {
    // A file that cannot be opened yields an empty string rather than an error, so the find checks
    // that follow fail with the text shown.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Presses the button whose caption matches exactly, including its & mnemonic.
void Press(QWidget* window, const QString& caption) {
    QPushButton* button = widget_test::ButtonWithText(window, caption);
    // A failed QVERIFY2 returns only from Press; the caller carries on after the failure is
    // recorded.
    QVERIFY2(button != nullptr, qPrintable(caption));
    button->click();
}

}  // namespace

// Each slot builds its own SimulatedTool, so no scanner state carries over from one test to the
// next.
class FactoryModeTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheScannerInTheTitleAndNoLamps();
    void keyPicturesFollowTheScanner();
    void stepsShowTheirLampsAndCloseWritesTheLine();
    void enterRunsTheSerialNumberProcedure();
    void selectAppCancelledChangesNothing();
    void selectAppStartsTheChosenProgramByItsFullName();
    void buttonsKeepTheirPlaceWhenLampsAppear();
    void escapeRunsStepSeven();
    void speaksGermanAndEveryTextFits();
    void sensorCheckOpensTheSensorCheckWindowAfterItsLamp();
    void theFactoryLevelRunsTheWindowPerUnitOnTheLine();
};

void FactoryModeTest::opensWithTheScannerInTheTitleAndNoLamps() {
    SimulatedTool tool(UnitConfig(), UserLevel::Factory);
    QVERIFY(tool.connected);
    FactoryWindow factory(tool);
    CFactoryQAMode& window = *factory.window;
    QCOMPARE(window.windowTitle(), QString("Factory Mode"));
    // The title field holds the scanner's identification, a tab, and the serial number from
    // UnitConfig.
    QCOMPARE(window.TitleField()->text(),
             QString::fromStdString(tool.scanner->IdentificationText() + "\tCOR00042"));
    QVERIFY(window.TitleField()->isReadOnly());
    // Hidden, yet already split from "COR00042" into the prefix "COR" and the remainder "00042".
    QVERIFY(window.PrefixField()->isHidden());
    QVERIFY(window.RemainderField()->isHidden());
    QCOMPARE(window.PrefixField()->text(), QString("COR"));
    QCOMPARE(window.RemainderField()->text(), QString("00042"));
    // No step starts out lit.
    for (int step = 0; step < Step::kStepCount; ++step) {
        QVERIFY(!factory.LampShown(Step::Step(step)));
    }
    const QStringList captions = widget_test::VisibleButtonTexts(&window);
    for (const char* caption : {"&1. Sensor check", "&2.", "&Set.", "&3. Registration adjustment",
                                "&4. Analog check", "&5. Automatic measurement",
                                "&6. Shipment setup", "&7. Close", "&Repair...", "Select a&pp"}) {
        QVERIFY2(captions.contains(caption), caption);
    }
}

void FactoryModeTest::keyPicturesFollowTheScanner() {
    SimulatedTool tool(UnitConfig(), UserLevel::Factory);
    FactoryWindow factory(tool);
    CFactoryQAMode& window = *factory.window;
    // Key numbers as the simulator numbers its inputs; the comments name the keys.
    tool.simulator->SetKey(31, true);  // stop
    tool.simulator->SetKey(29, true);  // power
    // The pictures change only after the window next reads the scanner, so QTRY keeps processing
    // events for up to five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(window.Picture(CSensorInputPicture::Input::StopKey)->On(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(window.Picture(CSensorInputPicture::Input::PowerKey)->On(), 5000);
    QVERIFY(!window.Picture(CSensorInputPicture::Input::StartKey)->On());
    widget_test::SaveScreenshot(&window, "factory_mode_keys");
    tool.simulator->SetKey(31, false);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Picture(CSensorInputPicture::Input::StopKey)->On(), 5000);
}

void FactoryModeTest::stepsShowTheirLampsAndCloseWritesTheLine() {
    SimulatedTool tool(UnitConfig(), UserLevel::Factory);
    // Paper on the tray, for the steps that move the transport.
    tool.simulator->SetPaperOnTray(true);
    widget_test::MessageRecorder messages;
    FactoryWindow factory(tool);
    CFactoryQAMode& window = *factory.window;

    factory.Click(CFactoryQAMode::Button::SensorCheck);
    QVERIFY(factory.LampShown(Step::kSensorCheck));

    factory.Click(CFactoryQAMode::Button::FocusSerial);
    QCOMPARE(window.focusWidget(), window.SerialField());
    // Nine characters typed; the scanner keeps the last eight, "B1234567", and the field shows the
    // same.
    QTest::keyClicks(window.SerialField(), "AB1234567");
    factory.Click(CFactoryQAMode::Button::SetSerial);
    QCOMPARE(tool.scanner->ReadSerialNumber(), std::string("B1234567"));
    QCOMPARE(window.SerialField()->text(), QString("B1234567"));
    QVERIFY(window.TitleField()->text().endsWith("\tB1234567"));
    QVERIFY(factory.LampShown(Step::kSerialNumber));

    factory.Click(CFactoryQAMode::Button::Registration);
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("|")));
    QVERIFY(factory.LampShown(Step::kRegistration));
    // The value the registration step wrote, read back from the scanner.
    QCOMPARE(CRegistrationData(*tool.scanner).ReadValue(), std::int16_t{18});

    // An identification with HXD-118 but no application chosen: the transport still steps
    // aside and comes back, the operator learns why nothing started, and the lamp shows.
    factory.Click(CFactoryQAMode::Button::Measurement);
    QVERIFY(factory.LampShown(Step::kMeasurement));
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY(messages.texts[0].contains("No measurement application is selected"));
    // The launcher recorded no start, because no application was chosen.
    QVERIFY(factory.launcher.calls.empty());
    QVERIFY(tool.scanner->IsConnected());

    QVERIFY(!factory.LampShown(Step::kAnalogCheck));
    QVERIFY(!factory.LampShown(Step::kShipment));
    widget_test::SaveScreenshot(&window, "factory_mode");

    // Close ends the dialog with kResultClosed and appends the unit's line to the result file.
    factory.Click(CFactoryQAMode::Button::Close);
    QCOMPARE(window.result(), Step::kResultClosed);
    const std::string text = ReadAll(tool.Folder() / CFactoryResultFile::kFileName);
    // The serial is followed by fixed fields that the earlier steps left at these values.
    QVERIFY2(text.find(",Serial No : B1234567,0.8,0.000,0.000,") != std::string::npos,
             text.c_str());
}

void FactoryModeTest::enterRunsTheSerialNumberProcedure() {
    SimulatedTool tool(UnitConfig(), UserLevel::Factory);
    widget_test::MessageRecorder messages;
    FactoryWindow factory(tool);
    CFactoryQAMode& window = *factory.window;
    window.SerialField()->setFocus();
    QTest::keyClicks(window.SerialField(), "B12345");
    QTest::keyClick(window.SerialField(), Qt::Key_Return);
    // Six characters are too short, so nothing is written and the serial stays at the configured
    // value.
    QCOMPARE(messages.texts, QStringList{"Length of serial number is invalid!"});
    QVERIFY(!factory.LampShown(Step::kSerialNumber));
    QCOMPARE(tool.scanner->ReadSerialNumber(), std::string("COR00042"));
    QVERIFY(window.isVisible());  // Enter does not reach any button

    // Eleven characters: the last eight, "00077123", are stored, as with the nine typed in the
    // step test.
    window.SerialField()->setText("XYZ00077123");
    QTest::keyClick(window.SerialField(), Qt::Key_Enter);
    QCOMPARE(tool.scanner->ReadSerialNumber(), std::string("00077123"));
    QVERIFY(factory.LampShown(Step::kSerialNumber));
}

void FactoryModeTest::selectAppCancelledChangesNothing() {
    SimulatedTool tool(UnitConfig(), UserLevel::Factory);
    // The stored choice, which a cancelled chooser must leave untouched.
    tool.profile.SetString("FactoryQAMode", "Selected Application", "/opt/line/Wrenna3");
    int asked = 0;
    CFactoryQAMode::Hosts hosts;
    // std::nullopt stands for the operator cancelling the chooser.
    hosts.chooseApplication = [&](QWidget*) -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    };
    FactoryWindow factory(tool, std::move(hosts));
    factory.Click(CFactoryQAMode::Button::SelectApp);
    QCOMPARE(asked, 1);
    QVERIFY(factory.launcher.calls.empty());
    QCOMPARE(tool.profile.GetString("FactoryQAMode", "Selected Application", ""),
             std::string("/opt/line/Wrenna3"));
    QVERIFY(!factory.LampShown(Step::kMeasurement));
}

// A program chosen with an extension starts under that very name on the simulated line, gets
// the driver name as the capture application, and is kept for step 5.
void FactoryModeTest::selectAppStartsTheChosenProgramByItsFullName() {
    SimulatedTool tool(UnitConfig(), UserLevel::Factory);
    widget_test::MessageRecorder messages;
    const std::filesystem::path program = tool.Folder() / "line apps" / "Wrenna3.AppImage";
    std::filesystem::create_directories(program.parent_path());
    // The script appends its own path and each argument, one per line, to "<program>.argv", so
    // each start leaves a record.
    std::ofstream(program) << "#!/bin/sh\n"
                              "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done "
                              ">> \"$0.argv\"\n";
    // owner_all makes the script executable, so the real launcher can start it.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    CFactoryQAMode::Hosts hosts;
    hosts.chooseApplication = [&](QWidget*) -> std::optional<QString> {
        return QString::fromStdString(program.string());
    };
    // A real launcher, so the program actually runs instead of only being recorded.
    CPosixProcessLauncher programs;
    FactoryWindow factory(tool, std::move(hosts), &programs);
    factory.Click(CFactoryQAMode::Button::SelectApp);
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("|")));
    QCOMPARE(tool.profile.GetString("FactoryQAMode", "Selected Application", ""), program.string());
    QVERIFY(!factory.LampShown(Step::kMeasurement));
    factory.Click(CFactoryQAMode::Button::Measurement);
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("|")));
    QVERIFY(factory.LampShown(Step::kMeasurement));
    const std::string once = program.string() + "\n/ISISDriverName:HXD118.pxn\n";
    // Two identical records: one start from Select app and one from step 5, each passing the
    // program's full path and the driver-name argument.
    QCOMPARE(ReadAll(program.string() + ".argv"), once + once);
    QVERIFY(tool.scanner->IsConnected());
}

// Every button stays where it was, at its size, when the lamps beside the steps appear.
void FactoryModeTest::buttonsKeepTheirPlaceWhenLampsAppear() {
    SimulatedTool tool(UnitConfig(), UserLevel::Factory);
    tool.simulator->SetPaperOnTray(true);
    widget_test::MessageRecorder messages;
    FactoryWindow factory(tool);
    CFactoryQAMode& window = *factory.window;
    const auto places = [&window] {
        // Pending events are processed and the layout is activated first, so the geometry reflects
        // the lamps just shown.
        QApplication::processEvents();
        window.layout()->activate();
        QList<QRect> rects;
        // Every Button value from 0 through SelectApp, each as a rectangle in window coordinates.
        for (int b = 0; b <= static_cast<int>(CFactoryQAMode::Button::SelectApp); ++b) {
            const QPushButton* button = window.ButtonFor(CFactoryQAMode::Button(b));
            rects << QRect(button->mapTo(&window, QPoint(0, 0)), button->size());
        }
        return rects;
    };
    const QList<QRect> before = places();
    widget_test::SaveScreenshot(&window, "factory_mode_no_lamps");

    factory.Click(CFactoryQAMode::Button::SensorCheck);
    QVERIFY(factory.LampShown(Step::kSensorCheck));
    QCOMPARE(places(), before);

    factory.Click(CFactoryQAMode::Button::Registration);
    factory.Click(CFactoryQAMode::Button::Measurement);
    QVERIFY(factory.LampShown(Step::kRegistration));
    QVERIFY(factory.LampShown(Step::kMeasurement));
    QCOMPARE(places(), before);
    widget_test::SaveScreenshot(&window, "factory_mode_some_lamps");
}

// The window as a German operator sees it, with lamps lit: German captions and lamp words,
// every caption whole on its button or label.
void FactoryModeTest::speaksGermanAndEveryTextFits() {
    CLocText german({TestPaths::SourceDir() / "data" / std::string(CLocText::kSystemFileName)},
                    1031);
    // The translator is process-wide, so every text the window builds from here on comes out in
    // German.
    SetTranslator([&german](std::string_view english) { return german.Translate(english); });
    struct EnglishAgain {
        // Resetting in a destructor restores English even when a failed check returns from the
        // test early.
        ~EnglishAgain() { SetTranslator({}); }
    } englishAgain;
    SimulatedTool tool(UnitConfig(), UserLevel::Factory);
    tool.simulator->SetPaperOnTray(true);
    widget_test::MessageRecorder messages;
    FactoryWindow factory(tool);
    CFactoryQAMode& window = *factory.window;
    factory.Click(CFactoryQAMode::Button::SensorCheck);
    factory.Click(CFactoryQAMode::Button::Registration);
    QVERIFY(factory.LampShown(Step::kSensorCheck));
    QVERIFY(factory.LampShown(Step::kRegistration));
    QApplication::processEvents();
    widget_test::SaveScreenshot(&window, "factory_mode_german");

    QCOMPARE(window.windowTitle(), QString("Werksmodus"));
    const QStringList captions = widget_test::VisibleButtonTexts(&window);
    for (const char* caption : {"&1. Sensorprüfung", "&Reparatur...", "&Programm wählen"}) {
        QVERIFY2(captions.contains(QString::fromUtf8(caption)), caption);
    }
    // Lists every caption that does not fit its button or label; the test expects none.
    const QStringList cut = widget_test::TextsThatDoNotFit(&window);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
}

void FactoryModeTest::escapeRunsStepSeven() {
    SimulatedTool tool(UnitConfig(), UserLevel::Factory);
    FactoryWindow factory(tool);
    // Escape closes the window the same way step 7 does, and the result file is written.
    QTest::keyClick(factory.window.get(), Qt::Key_Escape);
    QCOMPARE(factory.window->result(), Step::kResultClosed);
    QVERIFY(std::filesystem::exists(tool.Folder() / CFactoryResultFile::kFileName));
}

void FactoryModeTest::sensorCheckOpensTheSensorCheckWindowAfterItsLamp() {
    SimulatedTool tool(UnitConfig(), UserLevel::Factory);
    bool lampBefore = false;
    QString caption;
    // Filled in only after the FactoryWindow exists, because the hosts must be moved into its
    // constructor; the lambda reads it only when clicked.
    FactoryWindow* factoryPointer = nullptr;
    CFactoryQAMode::Hosts hosts;
    hosts.sensorCheck = [&](QWidget* parent) {
        // Records whether step 1's lamp was already lit when the sensor-check host ran.
        lampBefore = factoryPointer->LampShown(Step::kSensorCheck);
        CSensorCheck dialog(*tool.scanner, tool.profile, parent);
        // The operator closes it by its close box.
        QTimer::singleShot(300, &dialog, [&] {
            caption = dialog.windowTitle();
            widget_test::SaveScreenshot(&dialog, "factory_sensor_check_from_step_1");
            dialog.close();
        });
        // Blocks in a nested event loop until the timer's close, so the click on step 1 returns
        // only after the dialog has gone.
        dialog.exec();
    };
    FactoryWindow factory(tool, std::move(hosts));
    factoryPointer = &factory;
    factory.Click(CFactoryQAMode::Button::SensorCheck);
    QVERIFY(lampBefore);
    QCOMPARE(caption, QString("Sensor Check"));
    QVERIFY(factory.LampShown(Step::kSensorCheck));
    QVERIFY(factory.window->isVisible());
}

// Start-up at the factory level over the simulated line: the first unit is set up for
// shipment (result 4), the next unit put on the bench ends the wait, its window shows its own
// serial number and is closed (result 2), and "&End" ends the run. The result file on the
// (test's own) desktop has one line per unit.
void FactoryModeTest::theFactoryLevelRunsTheWindowPerUnitOnTheLine() {
    // Everything the start-up run touches stays in this folder: simulator state, configuration,
    // key file and home.
    TestPaths::ScopedTempDir folder;
    // A short reset delay keeps the simulated unit swap quick.
    std::ofstream(folder.Path() / "config.json") << R"({"serial": "COR00042", "resetDelayMs": 50})";
    CDeviceSelection::Options options;
    options.kind = CDeviceSelection::Kind::Sim;
    options.simState = folder.Path() / "state";
    options.simConfig = folder.Path() / "config.json";
    CDeviceSelection::Transports transports = CDeviceSelection::Create(options);
    CCorvidToolApp::Paths paths;
    paths.keyFile = folder.Path() / "tool.key";
    std::ofstream(paths.keyFile) << "WARBLER\n";
    paths.toolIni = folder.Path() / "tool.ini";
    paths.installLocalisation = false;
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    // HOME is pointed at the folder, so the result file lands in folder/Desktop; both variables
    // are restored after the run.
    qputenv("HOME", QByteArray::fromStdString(folder.Path().string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((folder.Path() / "config").string()));

    widget_test::MessageRecorder messages;
    CSimScanner& simulator = *transports.simulator;
    QStringList titles;
    // One handler per modal window, in the order they appear; `seen` records the class of each
    // window handled.
    widget_test::ModalOperator person(
        {
            [&](QWidget* window) {
                titles << qobject_cast<CFactoryQAMode*>(window)->TitleField()->text();
                Press(window, "&6. Shipment setup");
            },
            [&](QWidget*) { simulator.SwapUnit(4711); },
            [&](QWidget* window) {
                titles << qobject_cast<CFactoryQAMode*>(window)->TitleField()->text();
                Press(window, "&7. Close");
            },
            [](QWidget* window) { Press(window, "&End"); },
        },
        {.ignoredClasses = {"CWaitDialog"}, .closeUnexpected = false});
    CMemoryProfileStore profile;
    int status = -1;
    {
        CCorvidToolApp app(std::make_unique<CScannerCorvid>(std::move(transports.stillImage),
                                                            std::move(transports.aspi)),
                           profile, paths);
        CQtStartupFrontEnds::Options frontEndOptions;
        frontEndOptions.simulated = true;
        frontEndOptions.device = CDeviceSelection::Kind::Sim;
        frontEndOptions.arrivals = transports.arrivals.get();
        CQtStartupFrontEnds frontEnds(frontEndOptions);
        status = app.Run(frontEnds);
    }
    qputenv("HOME", home);
    // A variable that was unset before the test is unset again rather than set to an empty value.
    if (config.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", config);
    }
    QCOMPARE(status, 0);
    // Two units, each with its factory window followed by the wait for the next device.
    QCOMPARE(person.seen, (QStringList{"CFactoryQAMode", "CFactoryWaitDeviceDlg", "CFactoryQAMode",
                                       "CFactoryWaitDeviceDlg"}));
    QCOMPARE(titles.size(), 2);
    QVERIFY2(titles[0].endsWith("\tCOR00042"), qPrintable(titles[0]));
    QVERIFY2(titles[1].endsWith("\tSIM04711"), qPrintable(titles[1]));
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("; ")));
    const std::string text = ReadAll(folder.Path() / "Desktop" / CFactoryResultFile::kFileName);
    QVERIFY2(text.find("Serial No : COR00042,") != std::string::npos, text.c_str());
    QVERIFY2(text.find("Serial No : SIM04711,") != std::string::npos, text.c_str());
}

QTEST_MAIN(FactoryModeTest)
#include "FactoryModeTest.moc"
