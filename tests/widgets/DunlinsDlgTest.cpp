#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QtTest>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "service/qt/CDrawGraph.h"
#include "service/qt/CDunlinsDlg.h"
#include "service/qt/CGainOffsetScarollBar.h"
#include "service/qt/CLEDScrollBar.h"
#include "support/FlatLightUnit.h"
#include "widgets/WidgetTestSupport.h"

using namespace flat_light_unit;
using widget_test::SimulatedTool;

namespace {

// Max, Min and Avg of one line of a statistics text ("R : Max = ...").
struct Stats {
    int max = -1, min = -1, avg = -1;
};
Stats Line(const QString& text, const QString& prefix) {
    static const QRegularExpression line(R"((\w) : Max = +(\d+), Min = +(\d+), Avg = +(\d+))");
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1) == prefix) {
            return {m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
        }
    }
    return {};
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The simulator's colour-mode page as it keeps it in its state folder.
std::vector<int> ColourModePage(const SimulatedTool& tool) {
    const auto state = nlohmann::json::parse(ReadAll(tool.Folder() / "state" / "state.json"));
    const std::string hex = state.at("colourModePage").get<std::string>();
    std::vector<int> page;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        page.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return page;
}

// The temporary folder the window keeps its LED value file in, for one test.
class TempFolder {
public:
    TempFolder() { qputenv("TMPDIR", QByteArray::fromStdString(dir_.Path().string())); }
    ~TempFolder() { qunsetenv("TMPDIR"); }
    const std::filesystem::path& Path() const { return dir_.Path(); }

private:
    TestPaths::ScopedTempDir dir_;
};

// Waits until the window has drawn n strips more than it had.
bool DrawMore(CDunlinsDlg& window, int n) {
    const int target = window.StripsShown() + n;
    QElapsedTimer clock;
    clock.start();
    while (window.StripsShown() < target && clock.elapsed() < 30000) {
        QTest::qWait(10);
    }
    return window.StripsShown() >= target;
}

// Sets the window to 300 dpi colour and one gain, offset and LED drive for every bar, as a
// user moving them would.
void SetFlat(CDunlinsDlg& window, int gain, int offset, int drive) {
    window.ResolutionList()->setCurrentIndex(window.ResolutionList()->findText("300"));
    window.ColourList()->setCurrentIndex(window.ColourList()->findText("Color"));
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < 3; ++i) {
            window.GainBar(side, i)->setValue(gain);
            window.OffsetBar(side, i)->setValue(offset);
            window.LedBar(side, i, false)->setValue(drive);
        }
    }
}

}  // namespace

class DunlinsDlgTest : public QObject {
    Q_OBJECT
private slots:
    void theSensorMonitorLevelDrawsTheScannersLevelsAtOnce();
    void aGainBarChangesTheNextStrip();
    void setLedThenSaveToFlashLandsInTheColourModePage();
    void ledValueFileRoundTripsThroughTheButtons();
    void whiteReferenceFileIsWrittenPixelByPixelLastPlaneFirst();
    void openingAt150Selects200();
    void shadingNeedsShadingDataAndLocksTheFormat();
    void screenshotOfRealCurves();
};

void DunlinsDlgTest::theSensorMonitorLevelDrawsTheScannersLevelsAtOnce() {
    SimulatedTool tool(kFlatUnit, UserLevel::SensorMonitor);
    QVERIFY(tool.connected);
    // What the scanner holds: "Get LED" of the level's start brings these to the bars.
    CScannerCorvid& s = *tool.scanner;
    const int gains[2][3] = {{40, 0, 90}, {0, 60, 20}};
    const int drives[2][3] = {{2500, 1800, 3000}, {1500, 2200, 2600}};
    for (int side = 0; side < 2; ++side) {
        for (int c = 0; c < 3; ++c) {
            s.gains[0][3 + side * 3 + c] = static_cast<Byte>(gains[side][c]);
            s.offsets[0][3 + side * 3 + c] = 0;
        }
        s.workingLeds[side].Red = static_cast<std::uint16_t>(drives[side][0]);
        s.workingLeds[side].Green = static_cast<std::uint16_t>(drives[side][1]);
        s.workingLeds[side].Blue = static_cast<std::uint16_t>(drives[side][2]);
    }
    s.SendAdjustmentData();
    // How long the scanner itself takes for one strip like the window's first: the window may
    // add at most its 100 ms timer to it (and the first read starts at once, before any tick).
    s.dataOrder = 16;
    s.duplex = 1;
    s.samplesPerPixel = 3;
    s.acquisitionMode = CDunlinsMonitor::kLitMode;
    s.SetResolution(300);
    QElapsedTimer read;
    read.start();
    CSumBuf strip;
    try {
        s.Acquisition().ReadEightLineStrip(strip);
    } catch (const CCmdError& error) {
        QFAIL(error.Text().c_str());
    }
    const qint64 readMs = read.elapsed();
    s.xResolution = 600;
    s.samplesPerPixel = 1;

    QElapsedTimer opened;
    opened.start();
    CDunlinsDlg window(tool.context);
    window.show();
    while (window.StripsShown() == 0 && opened.elapsed() < 10000) {
        QTest::qWait(2);
    }
    const qint64 elapsed = opened.elapsed();
    qInfo("first strip drawn %lld ms after opening; a strip read takes %lld ms", elapsed, readMs);
    // Within 200 ms on a scanner that reads a strip in well under 100 ms; a slower one (this
    // build under a sanitizer, a loaded machine) adds its own read time, twice for safety.
    QVERIFY2(elapsed <= 200 + 2 * readMs, qPrintable(QString("%1 ms").arg(elapsed)));

    QVERIFY(window.MonitorBox()->isChecked());
    QCOMPARE(window.ResolutionList()->currentText(), QString("300"));
    QCOMPARE(window.ColourList()->currentText(), QString("Color"));
    QVERIFY(!window.Graph()->BackBuffer().isNull());
    const QString texts[2] = {window.FrontText()->text(), window.BackText()->text()};
    const Side* sides[2] = {&kFront, &kBack};
    const char* names[3] = {"R", "G", "B"};
    for (int side = 0; side < 2; ++side) {
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(window.GainBar(side, c)->value(), gains[side][c]);
            QCOMPARE(window.LedBar(side, c, false)->value(), drives[side][c]);
            const double want =
                Level(*sides[side], Light(*sides[side], c, drives[side][c]), gains[side][c], 0);
            const Stats got = Line(texts[side], names[c]);
            const QString where =
                QString("side %1 %2: %3").arg(side).arg(names[c]).arg(texts[side]);
            QVERIFY2(std::abs(got.max - want) <= 1.5, qPrintable(where));
            QVERIFY2(std::abs(got.min - want) <= 1.5, qPrintable(where));
            QVERIFY2(std::abs(got.avg - want) <= 1.5, qPrintable(where));
        }
    }
}

void DunlinsDlgTest::aGainBarChangesTheNextStrip() {
    SimulatedTool tool(kFlatUnit);
    CDunlinsDlg window(tool.context);
    window.show();
    SetFlat(window, 0, 0, 2000);
    window.MonitorBox()->setChecked(true);
    QVERIFY(DrawMore(window, 1));
    const double red = Light(kFront, 0, 2000);
    QVERIFY(std::abs(Line(window.FrontText()->text(), "R").avg - Level(kFront, red, 0, 0)) <= 1.5);

    // The keyboard's End takes the front's first gain to the top of its range.
    CGainOffsetScarollBar* bar = window.GainBar(0, 0);
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_End);
    QCOMPARE(bar->value(), 255);
    QTest::keyClick(bar, Qt::Key_PageUp);  // a tenth of the range: 25 steps
    QCOMPARE(bar->value(), 230);
    // The strip read while the bar moved may still have the old gain; the next has the new.
    QVERIFY(DrawMore(window, 2));
    const QString front = window.FrontText()->text();
    QVERIFY2(std::abs(Line(front, "R").avg - Level(kFront, red, 230, 0)) <= 2, qPrintable(front));
    // Only the red channel of the front uses that register.
    QVERIFY2(std::abs(Line(front, "G").avg - Level(kFront, Light(kFront, 1, 2000), 0, 0)) <= 1.5,
             qPrintable(front));
    const Stats backRed = Line(window.BackText()->text(), "R");
    QVERIFY(std::abs(backRed.avg - Level(kBack, Light(kBack, 0, 2000), 0, 0)) <= 1.5);
    window.MonitorBox()->setChecked(false);
}

void DunlinsDlgTest::setLedThenSaveToFlashLandsInTheColourModePage() {
    SimulatedTool tool;
    widget_test::MessageRecorder messages;
    CDunlinsDlg window(tool.context);
    window.show();
    window.LedBar(0, 0, false)->setValue(4321);  // front Red
    window.LedBar(1, 2, false)->setValue(1234);  // back Blue
    QTest::mouseClick(widget_test::ButtonWithText(&window, "Se&t LED"), Qt::LeftButton);
    QCOMPARE(tool.scanner->adjustedLeds[0].Red, 4321);
    QTest::mouseClick(widget_test::ButtonWithText(&window, "&Save To Flash"), Qt::LeftButton);
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("; ")));

    const std::vector<int> page = ColourModePage(tool);
    QCOMPARE(page.size(), std::size_t(176));
    QCOMPARE(page[0] * 256 + page[1], 4321);    // Gray front Red
    QCOMPARE(page[10] * 256 + page[11], 1234);  // Gray back Blue
}

void DunlinsDlgTest::ledValueFileRoundTripsThroughTheButtons() {
    TempFolder temp;
    SimulatedTool tool;
    CDunlinsDlg window(tool.context);
    window.show();
    window.LedBar(0, 1, false)->setValue(2222);  // front Green
    window.LedBar(1, 0, true)->setValue(3333);   // back Opposite Red
    QTest::mouseClick(widget_test::ButtonWithText(&window, "Sa&veLED"), Qt::LeftButton);
    const std::string saved = ReadAll(temp.Path() / "ledAdjustment.txt");
    QVERIFY(saved.find("LED Front Green\n2222\n") != std::string::npos);
    QVERIFY(saved.find("LED Back Opposite Red\n3333\n") != std::string::npos);

    // Edited by hand: another order, a name the tool does not know, a value that is no number.
    std::ofstream(temp.Path() / "ledAdjustment.txt")
        << "LED Back Opposite Red\n100\nContrast\n5\nLED Front Green\nabc\nLED Front Blue\n777\n";
    QTest::mouseClick(widget_test::ButtonWithText(&window, "Read LE&D"), Qt::LeftButton);
    QCOMPARE(window.LedBar(1, 0, true)->value(), 100);
    QCOMPARE(window.LedBar(0, 1, false)->value(), 0);
    QCOMPARE(window.LedBar(0, 2, false)->value(), 777);
    // Sent to the scanner at once.
    tool.scanner->ReadAdjustmentData();
    QCOMPARE(tool.scanner->workingLeds[0].Blue, 777);
    QCOMPARE(tool.scanner->workingLeds[0].Green, 0);
}

void DunlinsDlgTest::whiteReferenceFileIsWrittenPixelByPixelLastPlaneFirst() {
    SimulatedTool tool(kFlatUnit);
    TestPaths::ScopedTempDir folder;
    CDunlinsDlg window(tool.context);
    window.show();
    SetFlat(window, 0, 0, 2000);
    // The file's strip is read in the settings of the last strip: colour at 300 dpi.
    window.MonitorBox()->setChecked(true);
    QVERIFY(DrawMore(window, 1));
    window.MonitorBox()->setChecked(false);
    const auto path = folder.Path() / "cwhite.txt";
    window.SetFileChooser([&](QWidget*) { return QString::fromStdString(path.string()); });
    QTest::mouseClick(widget_test::ButtonWithText(&window, "Save To Fi&le..."), Qt::LeftButton);

    std::istringstream lines(ReadAll(path));
    std::vector<int> values;
    for (int v; lines >> v;) values.push_back(v);
    QCOMPARE(values.size(), std::size_t(2552 * 2 * 3));
    // Pixel 0 of the front: blue, green, red.
    for (int c = 0; c < 3; ++c) {
        const double want = Level(kFront, Light(kFront, 2 - c, 2000), 0, 0);
        QVERIFY2(std::abs(values[c] - want) <= 1.5, qPrintable(QString::number(values[c])));
    }
    // The last pixel is the back's: its red comes last.
    const double backRed = Level(kBack, Light(kBack, 0, 2000), 0, 0);
    QVERIFY(std::abs(values.back() - backRed) <= 1.5);
}

void DunlinsDlgTest::openingAt150Selects200() {
    SimulatedTool tool;
    tool.scanner->xResolution = 150;
    CDunlinsDlg window(tool.context);
    QCOMPARE(window.ResolutionList()->currentText(), QString("200"));
    QCOMPARE(tool.scanner->xResolution, 200);
    QCOMPARE(window.ResolutionList()->count(), 4);
    QVERIFY(!window.BlackBox()->isEnabled());
}

void DunlinsDlgTest::shadingNeedsShadingDataAndLocksTheFormat() {
    SimulatedTool tool(kFlatUnit);
    widget_test::MessageRecorder messages;
    {
        CDunlinsDlg window(tool.context);
        window.show();
        window.ShadingBox()->click();
        QCOMPARE(messages.texts, QStringList{"No Shading Data."});
        QCOMPARE(messages.captions, QStringList{" QMTool.exe"});
        QVERIFY(!window.ShadingBox()->isChecked());
        QVERIFY(window.ResolutionList()->isEnabled());
    }
    // Shading data measured at 300 dpi colour, both sides.
    CScannerCorvid& s = *tool.scanner;
    s.dataOrder = 16;
    s.samplesPerPixel = 3;
    s.SetResolution(300);
    for (tagLEDSET& set : s.adjustedLeds) set.Red = set.Green = set.Blue = 2000;
    s.BitAdjustment();
    messages.texts.clear();
    CDunlinsDlg window(tool.context);
    window.show();
    window.ShadingBox()->click();
    QVERIFY(messages.texts.isEmpty());
    QVERIFY(window.ShadingBox()->isChecked());
    QVERIFY(!window.ResolutionList()->isEnabled());
    QVERIFY(!window.ColourList()->isEnabled());
    window.ShadingBox()->click();
    QVERIFY(window.ResolutionList()->isEnabled());
}

void DunlinsDlgTest::screenshotOfRealCurves() {
    // The default unit: lens fall-off, pixel spread, segments and noise.
    SimulatedTool tool;
    CDunlinsDlg window(tool.context);
    window.resize(1200, 760);
    window.show();
    window.ResolutionList()->setCurrentIndex(window.ResolutionList()->findText("300"));
    window.ColourList()->setCurrentIndex(window.ColourList()->findText("Color"));
    QTest::mouseClick(widget_test::ButtonWithText(&window, "Light Adjust"), Qt::LeftButton);
    window.MonitorBox()->setChecked(true);
    QVERIFY(DrawMore(window, 2));
    const Stats red = Line(window.FrontText()->text(), "R");
    // The quick adjustment brings the plate well up the converter's range.
    QVERIFY2(red.avg > 1000 && red.max > red.min, qPrintable(window.FrontText()->text()));
    widget_test::SaveScreenshot(&window, "sensor_monitor");
    window.MonitorBox()->setChecked(false);
}

QTEST_MAIN(DunlinsDlgTest)
#include "DunlinsDlgTest.moc"
