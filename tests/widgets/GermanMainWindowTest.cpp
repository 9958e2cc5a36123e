/*
 * Checks that the tool's windows show German text when the installed translator looks up English
 * strings in a CLocText for language 1031. init loads the shipped ServiceTool.LOC and installs a
 * translator that asks loc_ on every call; cleanup removes it. The tests compare exact captions,
 * take screenshots, look for captions that do not fit, and write a UTF-16 LE file by hand with and
 * without a byte-order mark. One test builds the start-up front ends with no translator installed
 * and checks the panel still ends up German.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <functional>

#include "app/qt/CAboutDlg.h"
#include "app/qt/CConfig.h"
#include "app/qt/CCorvidToolDlg.h"
#include "app/qt/CFactoryWaitDeviceDlg.h"
#include "app/qt/CPasswordDialog.h"
#include "app/qt/CQtStartupFrontEnds.h"
#include "app/qt/CWaitDeviceArrival.h"
#include "base/CLocText.h"
#include "base/Translate.h"
#include "firmware/qt/CFirmLoadDialog.h"
#include "service/qt/CADConDlg.h"
#include "service/qt/CCheckDeviceDlg.h"
#include "service/qt/CCountersDlg.h"
#include "service/qt/CDCONCheckDlg.h"
#include "service/qt/CDumpDialog.h"
#include "service/qt/CDumpSaveDlg.h"
#include "service/qt/CHardwareDlg.h"
#include "sim/qt/CVirtualScannerPanel.h"
#include "widgets/WidgetTestSupport.h"

using widget_test::SimulatedTool;

// The windows as a German user (language 1031) sees them: through the file shipped with the
// tool, and through a file the test writes.
class GermanMainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The translator captures this and reads loc_ on each call. A test that replaces loc_
    // therefore changes the translation without installing the translator again.
    void init() {
        const auto file = TestPaths::SourceDir() / "data" / "ServiceTool.LOC";
        loc_ = std::make_unique<CLocText>(std::vector<std::filesystem::path>{file}, 1031);
        SetTranslator([this](std::string_view english) { return loc_->Translate(english); });
    }
    // Clearing the translator after each test means the next init, or code outside this class,
    // never sees a stale loc_.
    void cleanup() { SetTranslator({}); }

    void mainWindowSpeaksGerman();
    void counterWindowSpeaksGerman();
    void everyWindowFitsItsGermanTexts();
    void virtualScannerPanelSpeaksGermanFromStartUp();
    void aFileMadeHereTranslatesMessagesAndWindows_data();
    void aFileMadeHereTranslatesMessagesAndWindows();

private:
    std::unique_ptr<CLocText> loc_;
};

void GermanMainWindowTest::mainWindowSpeaksGerman() {
    SimulatedTool tool(R"({"serial": "SIM00042"})", UserLevel::Factory);
    CCorvidToolDlg window(tool.context);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    using Button = CCorvidToolDlg::Button;
    // Only the caption is translated here; " - simulierter Scanner" comes from the shipped file
    // together with the rest of the title.
    QCOMPARE(window.windowTitle(), QString("HXD-118 Tool - simulierter Scanner"));
    QCOMPARE(window.ButtonFor(Button::Counter)->text(), QString("&Zähler"));
    QCOMPARE(window.ButtonFor(Button::Close)->text(), QString("&Schließen"));
    QCOMPARE(window.ButtonFor(Button::CheckDevice)->text(), QString("&Gerät prüfen..."));
    QCOMPARE(window.ButtonFor(Button::Clear)->text(), QString("&Löschen"));
    bool countLabel = false;
    // No accessor gives this label, so every label is searched for the exact German text.
    for (QLabel* label : window.findChildren<QLabel*>()) {
        countLabel = countLabel || label->text() == "Gesamtzähler :";
    }
    QVERIFY(countLabel);
    // The scanner's identification stays as it is; the serial number's label is translated.
    QVERIFY(window.StatusLine()->text().contains("Seriennr. : SIM00042"));
    QTest::qWait(50);
    widget_test::SaveScreenshot(&window, "main_window_german");
}

void GermanMainWindowTest::counterWindowSpeaksGerman() {
    SimulatedTool tool;
    CCountersDlg window(tool.context);
    window.show();
    QCOMPARE(window.windowTitle(), QString("Zähler"));
    QVERIFY(widget_test::ButtonWithText(&window, "Setzen(&R)") != nullptr);
    widget_test::SaveScreenshot(&window, "counter_german");
}

// German texts run longer than the English ones: every caption must still show whole.
void GermanMainWindowTest::everyWindowFitsItsGermanTexts() {
    SimulatedTool tool(R"({"serial": "SIM00042"})", UserLevel::Administrator);
    // Factories rather than windows, so each window is built, shown, checked and destroyed before
    // the next. The tool-based ones capture the one shared tool by reference.
    const std::vector<std::pair<QString, std::function<std::unique_ptr<QWidget>()>>> windows = {
        {"main_window_level_6", [&] { return std::make_unique<CCorvidToolDlg>(tool.context); }},
        {"counter_administrator", [&] { return std::make_unique<CCountersDlg>(tool.context); }},
        {"check_device", [&] { return std::make_unique<CCheckDeviceDlg>(tool.context); }},
        {"hardware", [&] { return std::make_unique<CHardwareDlg>(tool.context); }},
        {"memory_dump", [&] { return std::make_unique<CDumpDialog>(tool.context); }},
        {"restore", [&] { return std::make_unique<CDumpSaveDlg>(tool.context); }},
        {"ad_converter_monitor", [&] { return std::make_unique<CADConDlg>(tool.context); }},
        {"wait_device_arrival_caution",
         [&] { return std::make_unique<CWaitDeviceArrival>(*tool.scanner, nullptr); }},
        {"factory_wait_device",
         [&] {
             return std::make_unique<CFactoryWaitDeviceDlg>(
                 *tool.scanner, nullptr,
                 std::vector<std::string>{std::string(CScanner::kStillImageDeviceName)},
                 std::vector<std::uint16_t>{0x0118});
         }},
        {"firm_load_administrator",
         [&] {
             return std::make_unique<CFirmLoadDialog>(*tool.scanner, tool.profile,
                                                      UserLevel::Administrator);
         }},
        {"about", [] { return std::make_unique<CAboutDlg>(); }},
        {"password", [] { return std::make_unique<CPasswordDialog>(); }},
        {"no_devices_found",
         [] {
             // With the button that opens the simulated scanner, as start-up shows it.
             return std::make_unique<CConfig>(CConfig::Rescan{}, nullptr,
                                              CDeviceSelection::Kind::Sti, CConfig::AccessProbe{},
                                              CConfig::Lister{}, [] { return false; });
         }},
    };
    for (const auto& [name, make] : windows) {
        // The unique_ptr destroys each window at the end of its turn, after it is closed.
        const std::unique_ptr<QWidget> window = make();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        widget_test::SaveScreenshot(window.get(), name + "_german");
        // Returns the texts the widget cannot show whole. The failure message names the window and
        // lists them.
        const QStringList cut = widget_test::TextsThatDoNotFit(window.get());
        QVERIFY2(cut.isEmpty(), qPrintable(name + ": " + cut.join(", ")));
        window->close();
    }
}

// The loader must read the file the same way whether or not it starts with a byte-order mark.
void GermanMainWindowTest::aFileMadeHereTranslatesMessagesAndWindows_data() {
    QTest::addColumn<bool>("byteOrderMark");
    QTest::newRow("with byte-order mark") << true;
    QTest::newRow("without") << false;
}

// A localisation file as a translator would write it: UTF-16 LE, comments inside a block,
// line breaks written as "\n".
void GermanMainWindowTest::aFileMadeHereTranslatesMessagesAndWindows() {
    QFETCH(bool, byteOrderMark);
    // The first two lines map language codes to names. Each entry pairs English= with Deutsch=,
    // and a ';' line may sit between them. The "\\n" here puts a backslash and an n into the file,
    // which must come back as a real line break.
    const std::u16string text =
        u"1033=English\r\n1031=Deutsch\r\n\r\n"
        u"English=HXD-118 Tool\r\n; the caption stays short\r\nDeutsch=HXD-118 Werkzeug\r\n\r\n"
        u"English=Co&unter\r\nDeutsch=Z&\u00E4hlwerk\r\n\r\n"
        u"English=Dcon Check\r\n"
        u"; the window's caption\r\n"
        u"Deutsch=Dcon-Pr\u00FCfung\r\n\r\n"
        u"English=Wait!\\nA little more.\r\nDeutsch=Warten!\\nGleich fertig.\r\n";
    // FF FE is the little-endian mark. Each UTF-16 unit is then written low byte first, so U+00E4
    // becomes E4 00.
    std::string bytes = byteOrderMark ? std::string("\xFF\xFE") : std::string();
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    TestPaths::ScopedTempDir folder;
    const auto file = folder.Path() / "Made.LOC";
    // Binary mode keeps the \r\n pairs and every byte exactly as built above.
    std::ofstream(file, std::ios::binary) << bytes;
    // Replacing loc_ switches the installed translator to the new file at once, through the lambda
    // from init.
    loc_ = std::make_unique<CLocText>(std::vector<std::filesystem::path>{file}, 1031);

    widget_test::MessageRecorder messages;
    SimulatedTool tool;
    CCorvidToolDlg window(tool.context);
    // startsWith, because the main window's title can carry more after the translated caption.
    QVERIFY(window.windowTitle().startsWith("HXD-118 Werkzeug"));
    QCOMPARE(window.ButtonFor(CCorvidToolDlg::Button::Counter)->text(), QString("Z&ählwerk"));
    CDCONCheckDlg dcon(tool.context, &window);
    QCOMPARE(dcon.windowTitle(), QString("Dcon-Prüfung"));
    QVERIFY(messages.texts.isEmpty());

    // The English text has a real line break and must match the entry written with "\n" in the
    // file.
    CWaitDeviceArrival wait(*tool.scanner, nullptr, "Wait!\nA little more.");
    QCOMPARE(wait.TextLabel()->text(), QString("Warten!\nGleich fertig."));
}

// The tool makes its front ends before start-up installs the user's language, as main does:
// the virtual scanner panel must still come up German, every text of it, the live state
// included. A text the German file translates but the panel shows in English is a leftover.
void GermanMainWindowTest::virtualScannerPanelSpeaksGermanFromStartUp() {
    // The front ends are built with no translator installed, as main builds them, and the
    // translator is installed only afterwards. The panel must still pick up German texts after
    // that point.
    SetTranslator({});
    SimulatedTool tool;
    TestPaths::ScopedTempDir folder;
    CQtStartupFrontEnds::Options options;
    options.simulated = true;
    options.device = CDeviceSelection::Kind::Sim;
    options.simulator = tool.simulator;
    options.screenshotPath = QString::fromStdString((folder.Path() / "password.png").string());
    CQtStartupFrontEnds frontEnds(options);
    SetTranslator([this](std::string_view english) { return loc_->Translate(english); });
    // Unattended, the Password dialog takes its picture and closes.
    QCOMPARE(frontEnds.AskPassword(), std::optional<std::string>());
    CVirtualScannerPanel* panel = frontEnds.Panel();
    QVERIFY(panel != nullptr);
    QCOMPARE(panel->windowTitle(), QString("Virtueller Scanner"));
    QStringList texts;
    for (const auto* button : panel->findChildren<QAbstractButton*>()) texts << button->text();
    for (const auto* box : panel->findChildren<QGroupBox*>()) texts << box->title();
    // Labels are split into lines so a multi-line label is checked one line at a time.
    for (const auto* label : panel->findChildren<QLabel*>()) {
        texts << label->text().split('\n');
    }
    for (const auto* combo : panel->findChildren<QComboBox*>()) {
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    }
    // Guards against collecting nothing: at least one known German text must be among them.
    QVERIFY(texts.contains("Papierfach"));
    QStringList english;
    for (const QString& text : texts) {
        // A state line is "<name>: <value>"; each part is translated on its own.
        for (const QString& part : text.split(": ")) {
            const std::string shown = part.toStdString();
            // A part counts as English only if the file has an entry for it whose German differs.
            // Texts the same in both languages, or absent from the file, are not flagged.
            if (loc_->HasTranslation(shown) && loc_->Translate(shown) != shown) {
                english << part;
            }
        }
    }
    QVERIFY2(english.isEmpty(), qPrintable("English on the panel: " + english.join(" | ")));
}

QTEST_MAIN(GermanMainWindowTest)
#include "GermanMainWindowTest.moc"
