// The factory window on the simulated HXD-118: its steps as the operator presses them, the
// lamps they leave, the live key pictures and the line in the result file.
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Scanner/adjust/CRegistrationData.h"
#include "app/qt/CWaitDialog.h"
#include "qa/CFactoryResultFile.h"
#include "qa/qt/CCheckMark.h"
#include "qa/qt/CFactoryQAMode.h"
#include "sim/CSimScanner.h"
#include "widgets/WidgetTestSupport.h"

using widget_test::SimulatedTool;
using Step = CFactoryQAModeLogic;

namespace {

// A unit whose chart's top edge arrives 9 lines (300 dpi) late: the registration step finds
// e = 21 and writes 18.
std::string UnitConfig() {
    nlohmann::json config;
    config["serial"] = "COR00042";
    config["imaging"]["chart"]["topErrorMm"] = 9 * 25.4 / 300.0;
    config["imaging"]["chart"]["skew"] = 0.0;
    return config.dump();
}

class RecordingLauncher : public IProcessLauncher {
public:
    Result RunAndWait(const std::vector<std::string>& arguments) override {
        calls.push_back(arguments);
        Result result;
        result.outcome = Outcome::Ended;
        result.exitStatus = 0;
        return result;
    }
    std::vector<std::vector<std::string>> calls;
};

// The window over a simulated scanner as start-up builds it, with the result file in the
// test's folder and waits that do not sleep.
struct FactoryWindow {
    explicit FactoryWindow(SimulatedTool& tool, CFactoryQAMode::Hosts hosts = {}) {
        tool.scanner->Acquisition().SetTempFolder(tool.Folder());
        CFactoryQAModeLogic::Environment env;
        env.scanner = tool.scanner.get();
        env.profile = &tool.profile;
        env.readIniInt = [](const std::string&, const std::string&, int value) { return value; };
        env.readIniString = [](const std::string&, const std::string&, const std::string& value) {
            return value;
        };
        env.launcher = &launcher;
        env.resultFile = tool.Folder() / CFactoryResultFile::kFileName;
        env.sleep = [](int) {};
        if (!hosts.runWait) {
            hosts.runWait = [](const QString& text, bool blinking, std::function<int()> procedure,
                               QWidget* parent) {
                CWaitDialog wait(text, blinking, parent);
                return wait.Run(std::move(procedure));
            };
        }
        window = std::make_unique<CFactoryQAMode>(std::move(env), std::move(hosts));
        window->show();
    }
    bool LampShown(CFactoryQAModeLogic::Step step) const {
        return window->Lamp(step)->isVisibleTo(window.get());
    }
    void Click(CFactoryQAMode::Button button) {
        QTest::mouseClick(window->ButtonFor(button), Qt::LeftButton);
    }

    RecordingLauncher launcher;
    std::unique_ptr<CFactoryQAMode> window;
};

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

class FactoryModeTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheScannerInTheTitleAndNoLamps();
    void keyPicturesFollowTheScanner();
    void stepsShowTheirLampsAndCloseWritesTheLine();
    void enterRunsTheSerialNumberProcedure();
    void selectAppCancelledChangesNothing();
    void escapeRunsStepSeven();
};

void FactoryModeTest::opensWithTheScannerInTheTitleAndNoLamps() {
    SimulatedTool tool(UnitConfig(), UserLevel::Factory);
    QVERIFY(tool.connected);
    FactoryWindow factory(tool);
    CFactoryQAMode& window = *factory.window;
    QCOMPARE(window.windowTitle(), QString("Factory Mode"));
    QCOMPARE(window.TitleField()->text(),
             QString::fromStdString(tool.scanner->IdentificationText() + "\tCOR00042"));
    QVERIFY(window.TitleField()->isReadOnly());
    QVERIFY(window.PrefixField()->isHidden());
    QVERIFY(window.RemainderField()->isHidden());
    QCOMPARE(window.PrefixField()->text(), QString("COR"));
    QCOMPARE(window.RemainderField()->text(), QString("00042"));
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
    tool.simulator->SetKey(31, true);  // stop
    tool.simulator->SetKey(29, true);  // power
    QTRY_VERIFY_WITH_TIMEOUT(window.Picture(CKeyPicture::Input::StopKey)->On(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(window.Picture(CKeyPicture::Input::PowerKey)->On(), 5000);
    QVERIFY(!window.Picture(CKeyPicture::Input::StartKey)->On());
    widget_test::SaveScreenshot(&window, "factory_mode_keys");
    tool.simulator->SetKey(31, false);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Picture(CKeyPicture::Input::StopKey)->On(), 5000);
}

void FactoryModeTest::stepsShowTheirLampsAndCloseWritesTheLine() {
    SimulatedTool tool(UnitConfig(), UserLevel::Factory);
    tool.simulator->SetPaperOnTray(true);
    widget_test::MessageRecorder messages;
    FactoryWindow factory(tool);
    CFactoryQAMode& window = *factory.window;

    factory.Click(CFactoryQAMode::Button::SensorCheck);
    QVERIFY(factory.LampShown(Step::kSensorCheck));

    factory.Click(CFactoryQAMode::Button::FocusSerial);
    QCOMPARE(window.focusWidget(), window.SerialField());
    QTest::keyClicks(window.SerialField(), "AB1234567");
    factory.Click(CFactoryQAMode::Button::SetSerial);
    QCOMPARE(tool.scanner->ReadSerialNumber(), std::string("B1234567"));
    QCOMPARE(window.SerialField()->text(), QString("B1234567"));
    QVERIFY(window.TitleField()->text().endsWith("\tB1234567"));
    QVERIFY(factory.LampShown(Step::kSerialNumber));

    factory.Click(CFactoryQAMode::Button::Registration);
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("|")));
    QVERIFY(factory.LampShown(Step::kRegistration));
    QCOMPARE(CRegistrationData(*tool.scanner).ReadValue(), std::int16_t{18});

    // An identification with HXD-118 but no application chosen: the transport still steps
    // aside and comes back, the operator learns why nothing started, and the lamp shows.
    factory.Click(CFactoryQAMode::Button::Measurement);
    QVERIFY(factory.LampShown(Step::kMeasurement));
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY(messages.texts[0].contains("No measurement application is selected"));
    QVERIFY(factory.launcher.calls.empty());
    QVERIFY(tool.scanner->IsConnected());

    QVERIFY(!factory.LampShown(Step::kAnalogCheck));
    QVERIFY(!factory.LampShown(Step::kShipment));
    widget_test::SaveScreenshot(&window, "factory_mode");

    factory.Click(CFactoryQAMode::Button::Close);
    QCOMPARE(window.result(), Step::kResultClosed);
    const std::string text = ReadAll(tool.Folder() / CFactoryResultFile::kFileName);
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
    QCOMPARE(messages.texts, QStringList{"Length of serial number is invalid!"});
    QVERIFY(!factory.LampShown(Step::kSerialNumber));
    QCOMPARE(tool.scanner->ReadSerialNumber(), std::string("COR00042"));
    QVERIFY(window.isVisible());  // Enter does not reach any button

    window.SerialField()->setText("XYZ00077123");
    QTest::keyClick(window.SerialField(), Qt::Key_Enter);
    QCOMPARE(tool.scanner->ReadSerialNumber(), std::string("00077123"));
    QVERIFY(factory.LampShown(Step::kSerialNumber));
}

void FactoryModeTest::selectAppCancelledChangesNothing() {
    SimulatedTool tool(UnitConfig(), UserLevel::Factory);
    tool.profile.SetString("FactoryQAMode", "Selected Application", "/opt/line/Wrenna3");
    int asked = 0;
    CFactoryQAMode::Hosts hosts;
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

void FactoryModeTest::escapeRunsStepSeven() {
    SimulatedTool tool(UnitConfig(), UserLevel::Factory);
    FactoryWindow factory(tool);
    QTest::keyClick(factory.window.get(), Qt::Key_Escape);
    QCOMPARE(factory.window->result(), Step::kResultClosed);
    QVERIFY(std::filesystem::exists(tool.Folder() / CFactoryResultFile::kFileName));
}

QTEST_MAIN(FactoryModeTest)
#include "FactoryModeTest.moc"
