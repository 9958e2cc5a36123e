/*
 * Builds one fixed health report and checks the health dialog against it: the verdict, the
 * attribute table and the pictures it shows, the HTML page it saves with outside text escaped, its
 * German texts under a translator loaded from the localisation file, and the service level's main
 * window opening it from the Health button. Each test builds its own dialog from WornReport, and
 * cleanup clears the translator so that a German test leaves the next one in English.
 */
#include <QLabel>
#include <QPixmap>
#include <QTableWidget>
#include <QtTest>
#include <cmath>
#include <fstream>
#include <sstream>

#include "app/qt/CCorvidToolDlg.h"
#include "base/CLocText.h"
#include "base/Translate.h"
#include "report/qt/CHealthDlg.h"
#include "widgets/ModalOperator.h"
#include "widgets/WidgetTestSupport.h"

namespace {

// A report as the collector makes one: a worn front red lamp, a planted error history, and a
// serial number and an error text that would be markup if a page took them as they are.
CHealthReport WornReport() {
    CHealthReport report;
    report.serial = "SIM<b>0042";
    report.model = "HXD-118";
    report.firmware = "01.23";
    report.totalCount = 184000;
    report.created = "2026-12-14T18:00:00Z";
    report.simulated = true;
    for (const char* side : {"front", "back"}) {
        for (const char* colour : {"red", "green", "blue"}) {
            // Only the front red lamp is worn. Two sides times three colours give the six
            // attributes the table must show as six rows.
            const bool worn = std::string(side) == "front" && std::string(colour) == "red";
            CHealthAttribute a;
            a.key = std::string("led_headroom.") + side + "." + colour;
            a.name = "LED drive headroom";
            a.side = side;
            a.colour = colour;
            // 4.0 is below watchLow 10 and gets the service state; 62.0 stays well above it and
            // counts as healthy.
            a.value = worn ? 4.0 : 62.0;
            a.low = 0;
            a.watchLow = 10;
            a.limitText = ">= 10 %";
            a.unit = "%";
            a.state = worn ? HealthState::kService : HealthState::kHealthy;
            a.advice = worn ? "Replace the front lamp unit." : "";
            report.attributes.push_back(a);
            // The worn lamp's entry carries 7900 against 3100 for the other lamps, out of the same
            // 8191.
            report.leds.push_back({side, colour, worn ? 7900 : 3100, 8191});

            CHealthLineProfile line;
            line.side = side;
            line.colour = colour;
            line.whiteTarget = 3000;
            for (int x = 0; x < 400; ++x) {
                // Raw white falls off towards both ends: 1 at x = 200 and 0.85 at x = 0, so it
                // runs from 3000 down to 2550, plus up to 6 of ripple. Shaded white stays within
                // 3000 ± 2, raw black within 60 to 68 and shaded black within 2 to 4.
                const double falloff = 1.0 - 0.15 * std::pow((x - 200) / 200.0, 2);
                line.whiteRaw.push_back(3000 * falloff + (x % 7));
                line.whiteShaded.push_back(3000 + (x % 5) - 2);
                line.blackRaw.push_back(60 + (x % 9));
                line.blackShaded.push_back(2 + (x % 3));
            }
            report.lines.push_back(line);
        }
    }
    report.errorCodes = {{"E21", 5, "2026-11-02 10:14", false},
                         {"H03 <jam>", 1, "2026-12-01 08:00", true}};
    return report;
}

}  // namespace

class HealthWindowTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { SetTranslator({}); }
    void showsTheVerdictTheAttributesAndThePictures();
    void savesTheSamePage();
    void speaksGerman();
    void mainWindowOpensItAtTheServiceLevel();
};

void HealthWindowTest::showsTheVerdictTheAttributesAndThePictures() {
    CHealthDlg window(WornReport());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Front red is built first, so row 0 is the worn attribute: column 5 holds its state and
    // column 6 its advice.
    QCOMPARE(window.findChild<QLabel*>("verdict")->text(), QString("Verdict: service needed"));
    // Text from outside is shown as text, never as markup.
    QCOMPARE(window.findChild<QLabel*>("facts")->textFormat(), Qt::PlainText);
    auto* table = window.findChild<QTableWidget*>("attributes");
    QCOMPARE(table->rowCount(), 6);
    QCOMPARE(table->item(0, 5)->text(), QString("service needed"));
    QCOMPARE(table->item(0, 6)->text(), QString("Replace the front lamp unit."));
    // Each picture is found by its object name and must both exist and hold a pixmap.
    for (const char* key : {"levels.front.white", "levels.front.black", "levels.back.white",
                            "levels.back.black", "led_headroom", "error_codes"}) {
        auto* picture = window.findChild<QLabel*>(key);
        QVERIFY2(picture != nullptr, key);
        QVERIFY2(!picture->pixmap().isNull(), key);
    }
    widget_test::SaveScreenshot(&window, "HealthWindow");
}

void HealthWindowTest::savesTheSamePage() {
    TestPaths::ScopedTempDir folder;
    CHealthDlg window(WornReport());
    const auto page = folder.Path() / "health.html";
    QVERIFY(window.SaveTo(QString::fromStdString(page.string())));
    std::ifstream in(page);
    std::stringstream text;
    text << in.rdbuf();
    QVERIFY(text.str().find("Verdict: service needed") != std::string::npos);
    // The serial must appear with its markup escaped as entities, and the raw "<b>0042" must
    // appear nowhere on the page.
    QVERIFY(text.str().find("SIM&lt;b&gt;0042") != std::string::npos);
    QVERIFY(text.str().find("<b>0042") == std::string::npos);

    // A folder that is not there: the window says why and writes nothing.
    widget_test::MessageRecorder messages;
    // The "none" folder does not exist, so SaveTo returns false and exactly one message is
    // recorded.
    QVERIFY(!window.SaveTo(QString::fromStdString((folder.Path() / "none" / "x.html").string())));
    QCOMPARE(messages.texts.size(), 1);
}

void HealthWindowTest::speaksGerman() {
    CLocText loc({TestPaths::SourceDir() / "data" / "ServiceTool.LOC"}, 1031);
    SetTranslator([&loc](std::string_view english) { return loc.Translate(english); });
    CHealthDlg window(WornReport());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QString("Zustand"));
    QCOMPARE(window.findChild<QLabel*>("verdict")->text(), QString("Befund: Wartung nötig"));
    auto* table = window.findChild<QTableWidget*>("attributes");
    QCOMPARE(table->horizontalHeaderItem(6)->text(), QString("Was tun"));
    widget_test::SaveScreenshot(&window, "HealthWindow-de");
}

// The service level's main window reads the simulated scanner and shows what it read.
void HealthWindowTest::mainWindowOpensItAtTheServiceLevel() {
    widget_test::SimulatedTool tool(R"({"serial": "SIM00042"})", UserLevel::Service);
    CCorvidToolDlg main(tool.context);
    main.show();
    QPushButton* health = main.ButtonFor(CCorvidToolDlg::Button::Health);
    QVERIFY(health->isVisible() && health->isEnabled());
    QString verdict;
    // The handler reads the verdict from the dialog that opens and closes it, which lets the click
    // below return.
    widget_test::ModalOperator modal({[&](QWidget* window) {
                                         verdict = window->findChild<QLabel*>("verdict")->text();
                                         widget_test::SaveScreenshot(window, "HealthWindowOfSim");
                                         window->close();
                                     }},
                                     {{"CWaitDialog"}, false});
    QTest::mouseClick(health, Qt::LeftButton);
    // Only the health dialog counts as seen; the wait dialog named in the second argument is not
    // among them.
    QCOMPARE(modal.seen, QStringList{"CHealthDlg"});
    // The verdict depends on what the simulated scanner reports, so only its prefix is checked.
    QVERIFY2(verdict.startsWith("Verdict: "), qPrintable(verdict));
}

QTEST_MAIN(HealthWindowTest)
#include "HealthWindowTest.moc"
