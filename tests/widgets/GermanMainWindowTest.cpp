#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "app/CLocText.h"
#include "app/Translate.h"
#include "app/qt/CCorvidToolDlg.h"
#include "service/qt/CCountersDlg.h"
#include "widgets/WidgetTestSupport.h"

using widget_test::SimulatedTool;

// The German file shipped with the tool, as a German user (language 1031) sees it.
class GermanMainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        const auto file = TestPaths::SourceDir() / "data" / "ServiceTool.LOC";
        loc_ = std::make_unique<CLocText>(std::vector<std::filesystem::path>{file}, 1031);
        SetTranslator([this](std::string_view english) { return loc_->Translate(english); });
    }
    void cleanup() { SetTranslator({}); }

    void mainWindowSpeaksGerman();
    void counterWindowSpeaksGerman();

private:
    std::unique_ptr<CLocText> loc_;
};

void GermanMainWindowTest::mainWindowSpeaksGerman() {
    SimulatedTool tool(R"({"serial": "SIM00042"})", UserLevel::Factory);
    CCorvidToolDlg window(tool.context);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    using Button = CCorvidToolDlg::Button;
    QCOMPARE(window.windowTitle(), QString("HXD-118 Tool - simulierter Scanner"));
    QCOMPARE(window.ButtonFor(Button::Counter)->text(), QString("&Zähler"));
    QCOMPARE(window.ButtonFor(Button::Close)->text(), QString("&Schließen"));
    QCOMPARE(window.ButtonFor(Button::CheckDevice)->text(), QString("&Gerät prüfen..."));
    QCOMPARE(window.ButtonFor(Button::Clear)->text(), QString("&Löschen"));
    bool countLabel = false;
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

QTEST_MAIN(GermanMainWindowTest)
#include "GermanMainWindowTest.moc"
